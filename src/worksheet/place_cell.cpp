#include "worksheet/place_cell.h"

namespace tabrix {

void CellPlacer::placeCell(const Cell& cell) {
  rows_.advanceToRow(cell.row);
  rows_.moveToColumn(cell.column);
  int w = widths_.of(cell.column);
  switch (cell.type) {
    case kTypeBlank:
    case kTypeLabel:
    case kTypeString:
      rows_.placeLabel(w, cell.text);
      break;
    default:
      renderNumber(rows_, cell.format, w, cell.value);
      break;
  }
}

void CellOrderCheck::placeCell(const Cell& cell) {
  if (!inOrder_) return;
  if (cell.row < row_ || (cell.row == row_ && cell.column < column_)) {
    inOrder_ = false;
    return;
  }
  row_ = cell.row;
  column_ = cell.column;
  next_.placeCell(cell);
}

}  // namespace tabrix
