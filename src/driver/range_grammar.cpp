#include "driver/range_grammar.h"

#include <algorithm>

namespace tabrix {

namespace {

constexpr int32_t kPastLastRow = 32769;

// The reference whose row digits end just before `to`: none when no digits end there, when
// they reach the text's first character, or when no letter stands before them.
std::optional<CellRef> cellEndingAt(std::string_view s, size_t to) {
  CellRef ref;
  ref.end = to;
  size_t i = to;
  while (i > 0 && isAsciiDigit(s[i - 1])) --i;
  if (i == to || i == 0 || !isAsciiLetter(s[i - 1])) return std::nullopt;
  ref.digits = i;
  for (size_t k = i; k < to; ++k)
    ref.number = std::min(ref.number * 10 + (s[k] - '0'), kPastLastRow);

  size_t last = i - 1;
  ref.letters = last;
  ref.column = static_cast<int16_t>(upperCase(s[last]) - 'A');
  if (last > 0) {
    char before = upperCase(s[last - 1]);
    if (before >= 'A' && before <= 'I') {
      ref.column = static_cast<int16_t>(ref.column + (before - 'A' + 1) * 26);
      ref.letters = last - 1;
    }
  }
  ref.run = ref.letters;
  while (ref.run > 0 && isAsciiLetter(s[ref.run - 1])) --ref.run;
  return ref;
}

}  // namespace

int16_t CellRef::row() const { return static_cast<int16_t>(std::min(number, kPastLastRow - 1) - 1); }

bool CellRef::exact() const {
  size_t digitCount = end - digits;
  return run == letters && column <= 255 && digitCount <= 5 && number >= 1 &&
         number < kPastLastRow;
}

RangeTokens tokenizeRange(std::string_view text) {
  RangeTokens tokens;
  tokens.end = cellEndingAt(text, text.size());
  if (!tokens.end) return tokens;
  // The separator: everything left of the end column that is not a digit.
  size_t j = tokens.end->letters;
  while (j > 0 && !isAsciiDigit(text[j - 1])) --j;
  if (j == 0) return tokens;
  tokens.start = cellEndingAt(text, j);
  tokens.startWithoutColumn = !tokens.start;
  return tokens;
}

}  // namespace tabrix
