#include "render/number_text.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <system_error>

namespace tabrix {

// std::to_chars with a precision prints what printf prints in the C locale: the exact
// binary value rounded to the asked digits, ties to even, at least two exponent digits,
// and for the general form printf's choice of style and its dropped trailing zeros. The
// differential test holds it to that over millions of values.
namespace {

// printf's "%*.*f" of a whole number below 2^63 in magnitude: its decimal value is exact,
// so the text is the sign, the digits, and a point with `precision` zeros.
int wholeNumberText(char* out, size_t room, int width, int precision, double x) {
  char digits[20];
  uint64_t magnitude = static_cast<uint64_t>(std::fabs(x));
  size_t count = static_cast<size_t>(std::to_chars(digits, digits + sizeof digits, magnitude).ptr - digits);
  bool negative = std::signbit(x);  // -0.0 prints as "-0"
  size_t len = negative + count + (precision > 0 ? 1 + static_cast<size_t>(precision) : 0);
  size_t pad = len < static_cast<size_t>(width) ? static_cast<size_t>(width) - len : 0;
  if (pad + len > room) return -1;
  char* p = out;
  std::memset(p, ' ', pad);
  p += pad;
  if (negative) *p++ = '-';
  std::memcpy(p, digits, count);
  p += count;
  if (precision > 0) {
    *p++ = '.';
    std::memset(p, '0', static_cast<size_t>(precision));
    p += precision;
  }
  return static_cast<int>(p - out);
}

}  // namespace

int fastNumberText(char conversion, char* out, size_t room, int width, int precision, double x) {
  if (!std::isfinite(x) || width < 0 || precision < 0) return -1;
  // Whole numbers (integer cells, zero) need no conversion of a fraction.
  if (conversion == 'f' && std::fabs(x) < 0x1p63 &&
      static_cast<double>(static_cast<int64_t>(x)) == x)
    return wholeNumberText(out, room, width, precision, x);
  std::chars_format style;
  switch (conversion) {
    case 'f': style = std::chars_format::fixed; break;
    case 'e': style = std::chars_format::scientific; break;
    case 'G':
      style = std::chars_format::general;
      if (precision == 0) precision = 1;
      break;
    default: return -1;
  }
  std::to_chars_result r = std::to_chars(out, out + room, x, style, precision);
  if (r.ec != std::errc()) return -1;
  size_t len = static_cast<size_t>(r.ptr - out);
  if (conversion == 'G')
    if (char* e = static_cast<char*>(std::memchr(out, 'e', len))) *e = 'E';
  size_t field = static_cast<size_t>(width);
  if (len < field) {  // right-justified in the field, as printf pads without a flag
    if (field > room) return -1;
    std::memmove(out + (field - len), out, len);
    std::memset(out, ' ', field - len);
    len = field;
  }
  return static_cast<int>(len);
}

}  // namespace tabrix
