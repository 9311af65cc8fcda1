// The cell syntax of a range, as the dialogue's typed range and a script's range text share
// it: column letters and row digits, an optional separator without digits, column letters
// and row digits, as in A1..H20, b3:iv10 or A1B2. Letters count in either case.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tabrix {

constexpr bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }
constexpr bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
constexpr char upperCase(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// A cell reference in a text: its column letters are text[letters, digits) and its row digits
// text[digits, end). The column is the last letter, or the last two when the one before is
// A to I; `run` is where the unbroken run of letters holding them begins (at most `letters`).
struct CellRef {
  size_t run = 0, letters = 0, digits = 0, end = 0;
  int16_t column = 0;
  int32_t number = 0;  // the row digits' value; a value past the last row reads as 32769

  // The row index: the number less one, past the last row saturated to the last.
  int16_t row() const;
  // True when the reference is a cell address and nothing else: one or two column letters
  // that make the whole letter run, a column up to IV, one to five digits, a row from 1 to
  // 32768.
  bool exact() const;
};

// A text read as a range from right to left: the end cell at the end of the text, and left
// of it, past a separator of anything but digits, the start cell. A reference's digits never
// begin at the text's first character.
struct RangeTokens {
  std::optional<CellRef> end;    // none when the text does not end in letters and digits
  std::optional<CellRef> start;  // none when the separator reaches the text's beginning
  bool startWithoutColumn = false;  // digits left of the separator with no letter before them
};

RangeTokens tokenizeRange(std::string_view text);

}  // namespace tabrix
