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

// Masks the traps of every fault, so that a fault only raises its flag.
void maskFaultTraps();
// The six sticky flags raised since they were last cleared.
unsigned readFaultFlags();
void clearFaultFlags();

}  // namespace tabrix
