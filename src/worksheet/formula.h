// The screen of formula values: values above the cap, and values that raise an
// arithmetic fault, are shown as 0; faults other than invalid operations are reported.
#pragma once

#include <cstdint>

#include "platform/console.h"
#include "worksheet/records.h"

namespace tabrix {

constexpr double kValueCap = 1.0e99;

// May set cell.value to 0 (and report a fault on the console).
void screenFormulaValue(Cell& cell, Console& console);
// Shows the message of the first fault in `flags` for the cell, then clears the flags.
void reportFault(Console& console, unsigned flags, int16_t row, int16_t column);

}  // namespace tabrix
