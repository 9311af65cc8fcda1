// The floating-point environment: fault traps and the six sticky exception flags, as
// one value in the x87/SSE status layout.
#pragma once

namespace tabrix {

enum FaultFlag : unsigned {
  kFaultInvalid = 0x01,
  kFaultDenormal = 0x02,
  kFaultZeroDivide = 0x04,
  kFaultOverflow = 0x08,
  kFaultUnderflow = 0x10,
  kFaultPrecision = 0x20,
};

constexpr unsigned kAllFaults = 0x3F;

// Masks the traps of invalid operation, denormal operand, zero divide, overflow and
// underflow, so that those faults only raise their flags; the precision trap keeps its
// setting.
void maskFaultTraps();
// The six sticky flags raised since they were last cleared.
unsigned readFaultFlags();
void clearFaultFlags();
// Raises the given flags as a faulting operation would (traps assumed masked). Where the
// environment keeps no denormal flag, that bit is ignored.
void raiseFaultFlags(unsigned flags);

// The result of a comparison made by the arithmetic unit, with the flags that stand
// right after it.
struct FlaggedComparison {
  bool above = false;  // x > limit; false when either is not a number
  unsigned flags = 0;
};

// Compares x > limit as a signalling comparison and reads the flags at once: the
// comparison raises invalid for a not-a-number operand (quiet or not) and denormal for
// a denormal operand, at every optimisation level. Where the environment keeps no
// denormal flag, that flag is derived from the operands. Flags raised before the call
// are not cleared and show in `flags` too.
FlaggedComparison compareFlagged(double x, double limit);

}  // namespace tabrix
