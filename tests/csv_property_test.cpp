// Over generated sheets: the CSV agrees with the listing. Every cell whose text the
// listing shows whole inside its column shows the same text in its field; the records
// have the expected shape; and the same cells in another order give the same CSV.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "csv_records.h"
#include "memory_run.h"
#include "render/render.h"
#include "sheet_builder.h"

namespace tabrix {
namespace {

using fixture::runInMemory;
using fixture::SheetBuilder;

enum class Kind { kLabel, kBlank, kInteger, kNumber, kFormula, kFormulaAndString };

struct GenCell {
  int16_t col, row;
  Kind kind;
  uint8_t format;
  double value;
  std::string text;  // labels: prefix and body; strings: the body
};

struct GenSheet {
  std::vector<uint8_t> widths;  // of the columns used
  uint8_t defaultWidth;
  std::vector<std::pair<int16_t, uint8_t>> colw;
  std::vector<GenCell> cells;  // in row order

  std::string bytes(const std::vector<GenCell>& order) const {
    SheetBuilder s;
    s.bof().window1(defaultWidth);
    for (auto [col, w] : colw) s.colw1(col, w);
    for (const GenCell& c : order) {
      switch (c.kind) {
        case Kind::kLabel:
          s.label(c.col, c.row, c.text);
          break;
        case Kind::kBlank:
          s.blank(c.col, c.row);
          break;
        case Kind::kInteger:
          s.integer(c.col, c.row, static_cast<int16_t>(c.value), c.format);
          break;
        case Kind::kNumber:
          s.number(c.col, c.row, c.value, c.format);
          break;
        case Kind::kFormula:
          s.formula(c.col, c.row, c.value, c.format);
          break;
        case Kind::kFormulaAndString:
          s.formula(c.col, c.row, c.value, c.format);
          s.string(c.col, c.row, c.text);
          break;
      }
    }
    return s.eof().str();
  }
};

const uint8_t kFormats[] = {0x00, 0x02, 0x0F, 0x82, 0x10, 0x12, 0x1F, 0x20, 0x22, 0x30, 0x31,
                            0x32, 0x40, 0x42, 0x50, 0x60, 0x70, 0x71, 0x75, 0x72, 0x73, 0x74,
                            0x77, 0x78, 0x79, 0x7A, 0x7B, 0x7C, 0x7D, 0x7E, 0xFF};
const double kValues[] = {
    0,        1,         -1,      3.14159,   -3.75,     0.125,
    12345,    123456789, -9999,   1e-5,      -1e20,     1e100,
    31962.75, 36941,     43515.5, 0.5006944, 60,        65535.9,
    65536,    -0.5,      1.0 / 3, 2.675,     1234567.5, std::numeric_limits<double>::infinity()};

GenSheet generate(std::mt19937& rng) {
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  GenSheet g;
  g.defaultWidth = static_cast<uint8_t>(pick(13));
  int columns = 2 + pick(7), rows = 1 + pick(9);
  g.widths.assign(static_cast<size_t>(columns), g.defaultWidth);
  for (int c = 0; c < columns; ++c)
    if (pick(2) == 0) {
      uint8_t w = static_cast<uint8_t>(pick(4) == 0 ? pick(3) : pick(16));
      g.colw.push_back({static_cast<int16_t>(c), w});
      g.widths[static_cast<size_t>(c)] = w;
    }
  const std::string chars = "abc XYZ,\"'^\\-=09.";
  auto text = [&](int maxLength) {
    std::string t;
    for (int n = pick(maxLength + 1); n > 0; --n)
      t += chars[static_cast<size_t>(pick(static_cast<int>(chars.size())))];
    return t;
  };
  const char prefixes[] = {'\'', '"', '^', '\\', 'x'};
  for (int16_t r = 0; r < rows; ++r)
    for (int16_t c = 0; c < columns; ++c) {
      if (pick(3) == 0) continue;
      GenCell cell{c,
                   r,
                   static_cast<Kind>(pick(6)),
                   kFormats[pick(std::size(kFormats))],
                   kValues[pick(std::size(kValues))],
                   {}};
      if (pick(3) == 0) cell.value = -cell.value;
      if (cell.kind == Kind::kLabel) cell.text = prefixes[pick(5)] + text(14);
      if (cell.kind == Kind::kFormulaAndString) cell.text = text(12);
      if (cell.kind == Kind::kInteger)
        cell.value = static_cast<int16_t>(std::clamp(cell.value, -32768.0, 32767.0));
      g.cells.push_back(cell);
    }
  return g;
}

std::string trimmed(std::string s) {
  size_t first = s.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

bool isNumeric(Kind k) {
  return k != Kind::kLabel && k != Kind::kBlank && k != Kind::kFormulaAndString;
}
// A date or time format over a value (a string's formula included).
bool isDateOrTime(const GenCell& c) {
  return c.kind != Kind::kLabel && c.kind != Kind::kBlank && (c.format >> 4 & 7) == 7 &&
         isDateTimeSubcode(c.format & 0x0F);
}
// Where a field's text starts in the listing, from its column's start: a date or a time
// is placed as if its year had two digits and the text were as long as its format's.
int startInColumn(const GenCell& c, const std::string& field, int w) {
  if (!isDateOrTime(c) || c.kind == Kind::kFormulaAndString || field.empty() || field[0] == '*')
    return 0;
  static constexpr int kLengths[16] = {0, 0, 10, 7, 7, 0, 0, 12, 9, 9, 6, 9, 6, 0, 0, 0};
  return w - kLengths[c.format & 0x0F];
}

bool showsNothing(const GenCell& c) {
  int type = c.format >> 4 & 7;
  return isNumeric(c.kind) && (type == 5 || type == 6);
}

TEST(CsvProperty, FieldsAgreeWithTheListingsCells) {
  size_t compared = 0;
  for (unsigned seed = 1; seed <= 2000; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    GenSheet g = generate(rng);
    if (g.cells.empty()) continue;
    std::string sheet = g.bytes(g.cells);
    auto listing = runInMemory(sheet, "a");
    Options options;
    options.format = OutputFormat::kCsv;
    auto csv = runInMemory(sheet, options, "a");
    ASSERT_EQ(csv.status, 0);
    ASSERT_TRUE(listing.output && csv.output);
    auto records = fixture::parseCsv(*csv.output);
    ASSERT_TRUE(records) << *csv.output;

    // The shape: rows from the first to the last with a cell, columns to the last one.
    int lastRow = 0, lastCol = 0;
    for (const GenCell& c : g.cells) {
      lastRow = std::max<int>(lastRow, c.row);
      lastCol = std::max<int>(lastCol, c.col);
    }
    ASSERT_EQ(records->size(), static_cast<size_t>(lastRow + 1));
    for (const auto& rec : *records) ASSERT_EQ(rec.size(), static_cast<size_t>(lastCol + 1));

    // The listing's lines start at the first row that holds a cell.
    std::vector<std::string> lines;
    for (size_t at = 0, nl; (nl = listing.output->find('\n', at)) != std::string::npos; at = nl + 1)
      lines.push_back(listing.output->substr(at, nl - at));
    int firstRow = g.cells.front().row;
    for (const GenCell& c : g.cells) {
      const std::string& field = (*records)[static_cast<size_t>(c.row)][static_cast<size_t>(c.col)];
      int w = g.widths[static_cast<size_t>(c.col)];
      int length = static_cast<int>(field.size());
      int start = startInColumn(c, field, w);
      bool fits = start >= 0 && start + length <= w;
      if (!fits || w == 0 || showsNothing(c)) continue;
      // A later date or time of the row that starts left of its column may cover this one.
      bool reachedFromTheRight = false;
      for (const GenCell& d : g.cells) {
        if (d.row != c.row || d.col <= c.col || !isDateOrTime(d)) continue;
        const std::string& later =
            (*records)[static_cast<size_t>(d.row)][static_cast<size_t>(d.col)];
        if (d.kind == Kind::kFormulaAndString ||  // the value shown before the string
            startInColumn(d, later, g.widths[static_cast<size_t>(d.col)]) < 0)
          reachedFromTheRight = true;
      }
      if (reachedFromTheRight) continue;
      size_t at = 0;
      for (int k = 0; k < c.col; ++k) at += g.widths[static_cast<size_t>(k)];
      std::string line = lines.at(static_cast<size_t>(c.row - firstRow));
      line.resize(std::max(line.size(), at + static_cast<size_t>(w)), ' ');
      std::string shown = line.substr(at, static_cast<size_t>(w));
      EXPECT_EQ(trimmed(field), trimmed(shown))
          << "cell " << c.col << "," << c.row << " width " << w << " format " << int(c.format)
          << " value " << c.value << " text \"" << c.text << "\"\nlisting:\n"
          << *listing.output << "csv:\n"
          << *csv.output;
      ++compared;
    }

    // Shuffled cells (a formula and its string stay together) take the sorted reading.
    std::vector<GenCell> shuffled = g.cells;
    std::shuffle(shuffled.begin(), shuffled.end(), rng);
    auto again = runInMemory(g.bytes(shuffled), options, "a");
    EXPECT_EQ(again.output, csv.output);
  }
  EXPECT_GT(compared, 10000u);  // the generator makes cells that fit
}

}  // namespace
}  // namespace tabrix
