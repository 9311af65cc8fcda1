#include "render/cell_text.h"

#include "render/number_text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace tabrix {

void CellText::appendPrinted(int printed) {
  // snprintf reports the length it wanted; a text that did not fit ends at the capacity.
  if (printed > 0) size_ = std::min(size_ + static_cast<size_t>(printed), kCapacity);
}

void CellText::printNumber(Conversion conversion, int width, int precision, double x) {
  char* at = buf_ + size_;
  size_t room = kCapacity + 1 - size_;
  int printed = 0;
  switch (conversion) {
    case Conversion::kFixed:
      printed = std::snprintf(at, room, "%*.*f", width, precision, x);
      break;
    case Conversion::kExponent:
      printed = std::snprintf(at, room, "%*.*e", width, precision, x);
      break;
    case Conversion::kGeneral:
      printed = std::snprintf(at, room, "%*.*G", width, precision, x);
      break;
  }
  appendPrinted(printed);
}

void CellText::printTwoDigits(int v) {
  appendPrinted(std::snprintf(buf_ + size_, kCapacity + 1 - size_, "%02d", v));
}

void CellText::appendChars(std::string_view s) {
  size_t n = std::min(s.size(), kCapacity - size_);
  std::memcpy(buf_ + size_, s.data(), n);
  size_ += n;
}

void CellText::repeat(char c, int count) {
  size_t n = std::min(static_cast<size_t>(std::max(count, 0)), kCapacity - size_);
  std::memset(buf_ + size_, c, n);
  size_ += n;
}

}  // namespace tabrix
