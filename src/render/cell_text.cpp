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

void CellText::number(Conversion conversion, int width, int precision, double x) {
  width = std::clamp(width, 0, 255);
  if (precision < 0) precision = 6;
  precision = std::min(precision, 255);
  if (conversion == Conversion::kGeneral && precision == 0) precision = 1;
  char* at = buf_ + size_;
  size_t room = kCapacity + 1 - size_;
  // to_chars where it gives printf's text; printf itself for the rest.
  int printed = fastNumberText(static_cast<char>(conversion), at, room - 1, width, precision, x);
  if (printed >= 0) {
    size_ += static_cast<size_t>(printed);
    return;
  }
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

void CellText::twoDigits(int v) {
  // At least two digits: a year from 2000 on has four.
  if (v >= 0 && v <= 9999 && size_ + 4 <= kCapacity) {
    if (v >= 1000) buf_[size_++] = static_cast<char>('0' + v / 1000);
    if (v >= 100) buf_[size_++] = static_cast<char>('0' + v / 100 % 10);
    buf_[size_++] = static_cast<char>('0' + v / 10 % 10);
    buf_[size_++] = static_cast<char>('0' + v % 10);
    return;
  }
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
