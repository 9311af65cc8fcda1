#include "driver/range_text.h"

#include <algorithm>
#include <optional>
#include <string>

namespace tabrix {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetter(char c) { return c >= 'A' && c <= 'Z'; }

// The value of a run of digits less one, as a row index; a run too long for a row
// saturates past the last row.
int16_t rowOf(std::string_view digits) {
  long v = 0;
  for (char c : digits) v = std::min(v * 10 + (c - '0'), 32768L);
  return static_cast<int16_t>(v - 1);
}

// The column whose last letter is at `at` in s: one letter, or two when the letter
// before is A..I. Sets `first` to where the letters begin.
int16_t columnEndingAt(const std::string& s, size_t at, size_t& first) {
  int col = s[at] - 'A';
  first = at;
  if (at > 0 && s[at - 1] >= 'A' && s[at - 1] <= 'I') {
    col += (s[at - 1] - 'A' + 1) * 26;
    first = at - 1;
  }
  return static_cast<int16_t>(col);
}

}  // namespace

// Read from right to left: end row digits, end column letters, a separator without
// digits, start row digits, start column letters.
void parseRangeText(std::string_view text, RangeEntry& entry) {
  std::string s(text);
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  if (s.size() < 2) return;

  size_t i = s.size();
  while (i > 0 && isDigit(s[i - 1])) --i;
  if (i == s.size() || i == 0 || !isLetter(s[i - 1])) return;  // no cell address at the end
  int16_t endRow = rowOf(std::string_view(s).substr(i));
  size_t colFirst;
  int16_t endCol = columnEndingAt(s, i - 1, colFirst);

  // Left of the end column: skip the separator to the start corner's last digit.
  size_t j = colFirst;
  while (j > 0 && !isDigit(s[j - 1])) --j;
  std::optional<std::pair<int16_t, int16_t>> start;
  if (j > 0) {
    size_t digitsEnd = j;
    while (j > 0 && isDigit(s[j - 1])) --j;
    if (j == 0 || !isLetter(s[j - 1])) return;  // a start corner without its column
    int16_t startRow = rowOf(std::string_view(s).substr(j, digitsEnd - j));
    start.emplace(columnEndingAt(s, j - 1, colFirst), startRow);
  }

  entry.endCol = endCol;
  entry.endRow = endRow;
  if (start) {
    entry.startCol = start->first;
    entry.startRow = start->second;
  }
}

}  // namespace tabrix
