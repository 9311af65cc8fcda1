#include "platform/fpenv.h"

#include <cfenv>

namespace tabrix {

void maskFaultTraps() {
  // Traps are masked by default on every platform this builds for.
}

unsigned readFaultFlags() {
  int raised = std::fetestexcept(FE_ALL_EXCEPT);
  unsigned flags = 0;
  if (raised & FE_INVALID) flags |= kFaultInvalid;
  if (raised & FE_DIVBYZERO) flags |= kFaultZeroDivide;
  if (raised & FE_OVERFLOW) flags |= kFaultOverflow;
  if (raised & FE_UNDERFLOW) flags |= kFaultUnderflow;
  if (raised & FE_INEXACT) flags |= kFaultPrecision;
  return flags;
}

void clearFaultFlags() { std::feclearexcept(FE_ALL_EXCEPT); }

}  // namespace tabrix
