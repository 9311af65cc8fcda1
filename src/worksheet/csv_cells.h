// The cells of the chosen range as CSV fields: each cell's text as the listing shows it,
// whole and without the blanks that align it in its column.
//
// The records of a CSV run reach from the range's first column to the last column that
// holds a cell, and down to the last row that holds one; that is known only at the end of
// the sheet. So a CSV run reads the sheet twice: CsvBounds takes the first reading (no
// text is made), CsvCellSink the second, which writes the records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "rows/column_widths.h"
#include "rows/csv_writer.h"
#include "rows/range_table.h"
#include "rows/row_image.h"
#include "worksheet/records.h"

namespace tabrix {

// The text of a cell's field in a column of width `width`. Labels, blanks and strings
// give their body without the prefix; a repeat label repeats its first character across
// the column (a repeated blank, or nothing to repeat, gives an empty field). Numbers,
// dates and times are rendered into `scratch` as the listing renders them and lose only
// their leading and trailing blanks; the formats that show nothing give an empty field.
// `scratch` is a row image of its own whose writing position stays at its first
// character; the text lies in it, valid until it is used again.
std::string_view csvFieldText(const Cell& cell, int width, RowImage& scratch);

// True for a cell inside the range's columns and rows.
constexpr bool inRange(const Cell& cell, const RangeEntry& range) {
  return cell.column >= range.startCol && cell.column <= range.endCol &&
         cell.row >= range.startRow && cell.row <= range.endRow;
}

// The first reading: where the cells of the range lie, how many there are, and whether
// the sheet's cells come in row order (as the listing's order check sees it).
class CsvBounds final : public CellSink {
 public:
  // The range the records are for; cells before it is set are not counted.
  void setRange(const RangeEntry& range) {
    range_ = range;
    ranged_ = true;
  }
  void placeCell(const Cell& cell) override;

  bool inOrder() const { return inOrder_; }
  size_t cells() const { return cells_; }  // of the range
  // Sets the writer's shape: rows from the range's first row, fields from its first
  // column, both to the last that holds a cell; no records when no cell lies in it.
  void shape(CsvWriter& writer) const;

 private:
  RangeEntry range_;
  bool ranged_ = false;
  size_t cells_ = 0;
  int16_t lastRow_ = -1, lastColumn_ = -1;
  bool inOrder_ = true;
  int16_t row_ = -1, column_ = -1;
};

// The second reading: every cell of the range as a field, in row order.
class CsvCellSink final : public CellSink {
 public:
  CsvCellSink(CsvWriter& writer, const ColumnWidths& widths, RowImage& scratch,
              const RangeEntry& range)
      : writer_(writer), widths_(widths), scratch_(scratch), range_(range) {}
  void placeCell(const Cell& cell) override;

 private:
  CsvWriter& writer_;
  const ColumnWidths& widths_;
  RowImage& scratch_;
  RangeEntry range_;
};

}  // namespace tabrix
