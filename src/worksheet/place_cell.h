// Puts decoded cells into the row image: row, column, then the cell's text.
//
// The row image is built in one pass and needs its cells in row order (rows ascending,
// columns ascending within a row). CellOrderCheck stands in front of the placer and
// notices the first cell that breaks that order; the driver then reads the sheet again
// with a CellCollector and places the collected cells sorted.
#pragma once

#include <string>
#include <vector>

#include "render/render.h"
#include "rows/row_image.h"
#include "worksheet/records.h"

namespace tabrix {

// The one-pass placement for cells that arrive in row order.
class CellPlacer final : public CellSink {
 public:
  CellPlacer(RowImage& rows, const ColumnWidths& widths) : rows_(rows), widths_(widths) {}
  void placeCell(const Cell& cell) override;

 private:
  RowImage& rows_;
  const ColumnWidths& widths_;
};

// Passes cells on while they come in row order. A cell above the last one's row, or left
// of its column in the same row, is not passed on, and neither is any cell after it.
// Another record for the same cell as the last one (a FORMULA, then its STRING) is in
// order.
class CellOrderCheck : public CellSink {
 public:
  explicit CellOrderCheck(CellPlacer& next) : next_(next) {}
  void placeCell(const Cell& cell) override;
  bool inOrder() const { return inOrder_; }

 private:
  CellPlacer& next_;  // a direct call, not through the interface
  bool inOrder_ = true;
  int16_t row_ = -1;
  int16_t column_ = -1;
};

// Keeps every cell (texts copied) so that they can be placed in row order afterwards.
class CellCollector : public CellSink {
 public:
  void placeCell(const Cell& cell) override;
  // Hands the cells to `sink` sorted by row, then column; records of the same cell keep
  // their file order.
  void placeSorted(CellSink& sink);

 private:
  struct Kept {
    uint16_t type;
    uint8_t format;
    int16_t column;
    int16_t row;
    double value;
    size_t textAt;
    size_t textLength;
  };
  std::vector<Kept> cells_;
  std::string texts_;  // every cell's text, one after the other
};

}  // namespace tabrix
