#include "worksheet/formula.h"

namespace tabrix {

void screenFormulaValue(Cell& cell, Console&) {
  if (cell.value > kValueCap) cell.value = 0.0;
}

void reportFault(Console&, unsigned, int16_t, int16_t) {}

}  // namespace tabrix
