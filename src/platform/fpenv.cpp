// On x86-64 the flags live in the SSE control/status register (MXCSR), whose low six
// bits are already in our layout; the x87 status word has the same six and is kept in
// step, since long double arithmetic raises its flags there. Elsewhere the standard
// floating-point environment provides five of them and the denormal flag is derived
// from the compared value.
#include "platform/fpenv.h"

#if defined(__x86_64__) && !defined(TABRIX_PORTABLE_FPENV)
#define TABRIX_FPENV_X86_64 1
#else
#include <cfenv>
#include <cmath>
#endif

namespace tabrix {

namespace {
// The five traps that are masked at start-up: every fault except precision.
constexpr unsigned kMaskedAtStart = kAllFaults & ~unsigned{kFaultPrecision};
}  // namespace

#if defined(TABRIX_FPENV_X86_64)

namespace {

// MXCSR: bits 0..5 the flags, bits 7..12 the trap masks in the same order.
constexpr unsigned kMxcsrMaskShift = 7;

unsigned readMxcsr() {
  unsigned csr;
  asm volatile("stmxcsr %0" : "=m"(csr) : : "memory");
  return csr;
}

void writeMxcsr(unsigned csr) { asm volatile("ldmxcsr %0" : : "m"(csr) : "memory"); }

unsigned readX87Status() {
  unsigned short status;
  asm volatile("fnstsw %0" : "=a"(status) : : "memory");  // into AX: no trip through memory
  return status;
}

}  // namespace

void maskFaultTraps() {
  writeMxcsr(readMxcsr() | (kMaskedAtStart << kMxcsrMaskShift));
  // x87 control word: bits 0..5 are the trap masks.
  unsigned short control;
  asm volatile("fnstcw %0" : "=m"(control) : : "memory");
  control = static_cast<unsigned short>(control | kMaskedAtStart);
  asm volatile("fldcw %0" : : "m"(control) : "memory");
}

unsigned readFaultFlags() { return (readMxcsr() | readX87Status()) & kAllFaults; }

void clearFaultFlags() {
  // Reading the flags is cheap and writing them is not (FNCLEX above all), and the x87
  // flags are nearly always clear already: each is written only when it has a flag set.
  unsigned csr = readMxcsr();
  if (csr & kAllFaults) writeMxcsr(csr & ~kAllFaults);
  if (readX87Status() & kAllFaults) asm volatile("fnclex" : : : "memory");
}

void raiseFaultFlags(unsigned flags) { writeMxcsr(readMxcsr() | (flags & kAllFaults)); }

FlaggedComparison compareFlagged(double x, double limit) {
  // COMISD is the signalling comparison: invalid for any NaN operand, denormal for a
  // denormal one. Written out so that no compiler can choose a quiet comparison, fold it
  // or move it past the reading of the flags.
  unsigned char above;
  asm volatile(
      "comisd %[limit], %[x]\n\t"
      "seta %[above]"
      : [above] "=q"(above)
      : [x] "x"(x), [limit] "x"(limit)
      : "cc", "memory");
  return {above != 0, readFaultFlags()};
}

#else  // the standard floating-point environment

namespace {

unsigned fromStandard(int raised) {
  unsigned flags = 0;
  if (raised & FE_INVALID) flags |= kFaultInvalid;
  if (raised & FE_DIVBYZERO) flags |= kFaultZeroDivide;
  if (raised & FE_OVERFLOW) flags |= kFaultOverflow;
  if (raised & FE_UNDERFLOW) flags |= kFaultUnderflow;
  if (raised & FE_INEXACT) flags |= kFaultPrecision;
  return flags;
}

int toStandard(unsigned flags) {
  int raised = 0;
  if (flags & kFaultInvalid) raised |= FE_INVALID;
  if (flags & kFaultZeroDivide) raised |= FE_DIVBYZERO;
  if (flags & kFaultOverflow) raised |= FE_OVERFLOW;
  if (flags & kFaultUnderflow) raised |= FE_UNDERFLOW;
  if (flags & kFaultPrecision) raised |= FE_INEXACT;
  return raised;
}

}  // namespace

void maskFaultTraps() {
#if defined(__GLIBC__)
  fedisableexcept(toStandard(kMaskedAtStart));
#endif
  // Without a way to change them, the traps stay as the C environment starts them: masked.
}

unsigned readFaultFlags() { return fromStandard(std::fetestexcept(FE_ALL_EXCEPT)); }

void clearFaultFlags() { std::feclearexcept(FE_ALL_EXCEPT); }

void raiseFaultFlags(unsigned flags) { std::feraiseexcept(toStandard(flags)); }

FlaggedComparison compareFlagged(double x, double limit) {
  // Through volatile the comparison is made at run time; whether it signals on a quiet
  // NaN depends on the instruction chosen, so invalid is raised explicitly as well.
  volatile double vx = x;
  volatile double vlimit = limit;
  bool above = vx > vlimit;
  if (std::isnan(x) || std::isnan(limit)) std::feraiseexcept(FE_INVALID);
  unsigned flags = readFaultFlags();
  if (std::fpclassify(x) == FP_SUBNORMAL || std::fpclassify(limit) == FP_SUBNORMAL)
    flags |= kFaultDenormal;
  return {above, flags};
}

#endif

}  // namespace tabrix
