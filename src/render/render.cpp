#include "render/render.h"

#include <array>
#include <cmath>
#include <cstring>

#include "render/cell_text.h"
#include "render/number_text.h"
#include "render/render_common.h"

namespace tabrix {
namespace {

using render_detail::clampWidth;
using render_detail::here;
using render_detail::put;
using render_detail::putAsterisks;
using Conv = CellText::Conversion;

// The general format's limit for width w: 1.0 multiplied by 10.0, w - 1 times. Built by
// the same multiplications, so the limits of wide columns carry their rounding.
constexpr std::array<double, 256> kGeneralLimits = [] {
  std::array<double, 256> limits{};
  double limit = 1.0;
  for (size_t w = 0; w < limits.size(); ++w) {
    if (w >= 2) limit *= 10.0;
    limits[w] = limit;
  }
  return limits;
}();

// The fixed, scientific and percent texts (at most 15 decimals) are made in the row
// image itself when it has room for the longest, so that they are not copied there
// afterwards: the number in its field, then one character. False, with nothing written,
// when the fast conversion declines (the text then goes through a CellText).
bool renderInPlace(RowImage& row, Conv conversion, int width, int precision, double x,
                   char after) {
  constexpr size_t kRoom = CellText::kCapacity;
  char* at = row.reserve(kRoom + 1);
  if (!at) return false;
  int n = fastNumberText(static_cast<char>(conversion), at, kRoom - 1, width, precision, x);
  if (n < 0) return false;
  at[n] = after;
  row.endReserved(static_cast<size_t>(n) + 1);
  return true;
}

void renderCurrency(RowImage& row, int w, int d, double x) {
  CellText t;
  bool negative = x < 0;
  if (negative) {
    t.chars("  ");
    t.number(Conv::kFixed, w - 3, d, -x);
    t.chars(")");
  } else {
    t.chars(" ");
    t.number(Conv::kFixed, w - 2, d, x);
    t.chars(" ");
  }
  // The leading blanks leave room for "$" (and "(") just before the first digit.
  std::span<char> s = t.span();
  size_t first = negative ? 2 : 1;  // past the blanks written above
  while (first < s.size() && s[first] == ' ') ++first;
  s[first - 1] = '$';
  if (negative) s[first - 2] = '(';
  put(row, here(row), t);
}

void renderGeneral(RowImage& row, int w, double x) {
  CellText t;
  double limit = kGeneralLimits[static_cast<size_t>(w)];
  // A negative value with w digits or more before the point loses digits to the cut
  // below whatever its rounding: it takes the exponent form without the fixed text. (The
  // limits are exact powers of ten up to width 23.)
  bool surelyLost = x < 0 && w <= 23 && -x >= limit;
  if (x < limit && !surelyLost) {
    t.number(Conv::kFixed, w - 1, 6, x);
    t.chars(" ");
    // A negative value whose digits before the point do not fit the column would lose
    // digits to the cut and read as a smaller number: it takes the exponent form.
    size_t point = t.view().find('.');
    bool digitsLost = x < 0 && point != std::string_view::npos && point > static_cast<size_t>(w);
    if (!digitsLost) {
      t.cut(static_cast<size_t>(w));
      tidyGeneral(t.span());
      put(row, here(row), t);
      return;
    }
    t.clear();
  }
  t.number(Conv::kGeneral, w, w - 7, x);
  t.chars(" ");
  put(row, here(row), t);
}

}  // namespace

void tidyGeneral(std::span<char> s) {
  size_t n = s.size();
  if (n == 0 || std::memchr(s.data(), '.', n) == nullptr) return;
  size_t i = n - 1;
  if (s[i] == '.') {
    s[i] = ' ';
    return;
  }
  s[i] = ' ';
  while (i > 0 && (s[i] == ' ' || s[i] == '0')) {
    s[i] = ' ';
    --i;
  }
  size_t tail = i + 1;
  if (s[i] == '.') {
    s[i] = ' ';
    tail = i;
  }
  size_t k = n - tail;
  if (k <= 1) return;
  size_t shift = k - 1;
  for (size_t j = n - 2; j + 1 > shift; --j) s[j] = s[j - shift];
  std::memset(s.data(), ' ', shift);
}

void renderNumber(RowImage& row, uint8_t format, int w, double x) {
  w = clampWidth(w);
  int type = (format >> 4) & 0x07;
  int d = format & 0x0F;
  if (type == 5 || type == 6) {
    // Nothing is shown, but the column joins the row text like a column passed over.
    row.blankNuls(row.position(), static_cast<size_t>(w));
    return;
  }
  if (type == 7 && isDateTimeSubcode(d)) {
    renderDateTime(row, format, w, x);
    return;
  }
  if (w == 0) return;
  if (!std::isfinite(x) || (type == 3 && !std::isfinite(x * 100.0))) {
    putAsterisks(row, w);
    return;
  }
  CellText t;
  switch (type) {
    case 0:  // fixed
    case 4:  // comma: the same text, no thousands separators
      if (renderInPlace(row, Conv::kFixed, w - 1, d, x, ' ')) return;
      t.number(Conv::kFixed, w - 1, d, x);
      t.chars(" ");
      break;
    case 1:
      if (renderInPlace(row, Conv::kExponent, w - 1, d, x, ' ')) return;
      t.number(Conv::kExponent, w - 1, d, x);
      t.chars(" ");
      break;
    case 2:
      renderCurrency(row, w, d, x);
      return;
    case 3:
      if (renderInPlace(row, Conv::kFixed, w - 1, d, x * 100.0, '%')) return;
      t.number(Conv::kFixed, w - 1, d, x * 100.0);
      t.chars("%");
      break;
    default:  // special: bar graph, general, text, hidden and default all show general
      renderGeneral(row, w, x);
      return;
  }
  put(row, here(row), t);
}

}  // namespace tabrix
