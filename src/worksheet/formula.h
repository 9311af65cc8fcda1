// The screen of formula values: values above the cap, and values that raise an
// arithmetic fault, are shown as 0; faults other than invalid operations are reported.
#pragma once

#include <cstdint>

#include "platform/console.h"
#include "worksheet/records.h"

namespace tabrix {

constexpr double kValueCap = 1.0e99;

// Sets cell.value to 0 when it is above the cap or when comparing it with the cap
// faults (a not-a-number or denormal value); a fault other than an invalid operation is
// reported. The flags are cleared before the comparison, so only this value counts, and
// are left clear.
void screenFormulaValue(Cell& cell, Console& console);
// Shows the message of the first fault in `flags` for the cell, then clears the flags.
void reportFault(Console& console, unsigned flags, int16_t row, int16_t column);

}  // namespace tabrix
