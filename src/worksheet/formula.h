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

// True for a value (its bits) that comparing with the cap cannot fault on: anything but
// a not-a-number or a denormal value. The screen judges such a value by a plain
// comparison, which leaves the flags as they are, and reports nothing.
inline bool comparesWithoutFault(uint64_t bits) {
  uint64_t exponent = bits >> 52 & 0x7FF, fraction = bits & 0xFFFFFFFFFFFFFull;
  return (exponent != 0 && exponent != 0x7FF) || fraction == 0;
}

}  // namespace tabrix
