#include "render/number_text.h"

#include "platform/copy_bytes.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <system_error>

namespace tabrix {

// std::to_chars with a precision prints what printf prints in the C locale: the exact
// binary value rounded to the asked digits, ties to even, at least two exponent digits,
// and for the general form printf's choice of style and its dropped trailing zeros. The
// differential test holds it to that over millions of values.
namespace {

// The pieces of a fixed text: the sign, the digits before the point, and the decimals as
// `zeros` zeros followed by `fraction`. Laid out right-justified in `width` as printf
// does; -1 when the text does not fit in room.
struct FixedText {
  bool negative;
  std::string_view whole;
  size_t zeros;
  std::string_view fraction;

  int write(char* out, size_t room, int width) const {
    size_t decimals = zeros + fraction.size();
    size_t len = negative + whole.size() + (decimals > 0 ? 1 + decimals : 0);
    size_t pad = len < static_cast<size_t>(width) ? static_cast<size_t>(width) - len : 0;
    if (pad + len > room) return -1;
    char* p = out;
    std::memset(p, ' ', pad);
    p += pad;
    if (negative) *p++ = '-';
    copyBytes(p, whole.data(), whole.size());
    p += whole.size();
    if (decimals > 0) {
      *p++ = '.';
      std::memset(p, '0', zeros);
      p += zeros;
      copyBytes(p, fraction.data(), fraction.size());
      p += fraction.size();
    }
    return static_cast<int>(p - out);
  }
};

// printf's "%*.*f" of a whole number below 2^63 in magnitude: its decimal value is exact,
// so the text is the sign, the digits, and a point with `precision` zeros.
int wholeNumberText(char* out, size_t room, int width, int precision, double x) {
  char digits[20];
  uint64_t magnitude = static_cast<uint64_t>(std::fabs(x));
  size_t count =
      static_cast<size_t>(std::to_chars(digits, digits + sizeof digits, magnitude).ptr - digits);
  // -0.0 prints as "-0"
  FixedText text{std::signbit(x), {digits, count}, static_cast<size_t>(precision), {}};
  return text.write(out, room, width);
}

constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

// printf's "%*.*f" for a precision of at most 15 where |x| * 10^precision lies in
// [2^-60, 2^52): the text is N, that product rounded to a whole number (ties to even),
// with a point before its last `precision` digits. The product is rounded once by the
// multiplication; fma gives its exact error, which decides the one case the rounded
// product cannot: a product that rounded to a half lies on one side of it or is it.
// Returns -2 outside that range.
int scaledFixedText(char* out, size_t room, int width, int precision, double x) {
  double a = std::fabs(x);
  double scale = kPowersOfTen[precision];
  double scaled = a * scale;
  if (!(a >= 0x1p-60 && scaled < 0x1p52)) return -2;
  // The nearest whole number, ties to even: below 2^52, adding 2^52 leaves no fraction bits.
  double n = (scaled + 0x1p52) - 0x1p52;
  double off = scaled - n;  // exact: |off| <= 0.5
  if (off == 0.5 || off == -0.5) {
    double error = std::fma(a, scale, -scaled);  // a * scale == scaled + error exactly
    if (off == 0.5 && error > 0) n += 1;         // just above a half: up
    else if (off == -0.5 && error < 0) n -= 1;   // just below a half: down
  }
  char digits[20];
  size_t count = static_cast<size_t>(
      std::to_chars(digits, digits + sizeof digits, static_cast<uint64_t>(n)).ptr - digits);
  size_t decimals = static_cast<size_t>(precision);
  std::string_view all(digits, count);
  FixedText text = count > decimals
                       ? FixedText{std::signbit(x), all.substr(0, count - decimals), 0,
                                   all.substr(count - decimals)}
                       : FixedText{std::signbit(x), "0", decimals - count, all};
  return text.write(out, room, width);
}

}  // namespace

int fastNumberText(char conversion, char* out, size_t room, int width, int precision, double x) {
  if (!std::isfinite(x) || width < 0 || precision < 0) return -1;
  // Whole numbers (integer cells, zero) need no conversion of a fraction.
  if (conversion == 'f' && std::fabs(x) < 0x1p63 &&
      static_cast<double>(static_cast<int64_t>(x)) == x)
    return wholeNumberText(out, room, width, precision, x);
  if (conversion == 'f' && precision <= 15) {
    int n = scaledFixedText(out, room, width, precision, x);
    if (n != -2) return n;
  }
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
