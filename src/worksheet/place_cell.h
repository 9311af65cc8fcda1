// Puts decoded cells into the row image: row, column, then the cell's text.
#pragma once

#include "render/render.h"
#include "rows/row_image.h"
#include "worksheet/records.h"

namespace tabrix {

// The one-pass placement for cells that arrive in row order.
class CellPlacer : public CellSink {
 public:
  CellPlacer(RowImage& rows, const ColumnWidths& widths) : rows_(rows), widths_(widths) {}
  void placeCell(const Cell& cell) override;

 private:
  RowImage& rows_;
  const ColumnWidths& widths_;
};

}  // namespace tabrix
