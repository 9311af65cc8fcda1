// Puts decoded cells into the row image: row, column, then the cell's text.
//
// The row image is built in one pass and needs its cells in row order (rows ascending,
// columns ascending within a row). CellOrderCheck stands in front of the placer and
// notices the first cell that breaks that order; the driver then reads the sheet again
// and places its cells sorted (cell_index.h).
#pragma once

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

}  // namespace tabrix
