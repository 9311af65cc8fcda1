#include "render/number_text.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <system_error>

namespace tabrix {

// std::to_chars with a precision prints what printf prints in the C locale: the exact
// binary value rounded to the asked digits, ties to even, at least two exponent digits,
// and for the general form printf's choice of style and its dropped trailing zeros. The
// differential test holds it to that over millions of values.
int fastNumberText(char conversion, char* out, size_t room, int width, int precision, double x) {
  if (!std::isfinite(x) || width < 0 || precision < 0) return -1;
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
