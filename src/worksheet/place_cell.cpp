#include "worksheet/place_cell.h"

#include <algorithm>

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

void CellCollector::placeCell(const Cell& cell) {
  cells_.push_back({cell.type, cell.format, cell.column, cell.row, cell.value, texts_.size(),
                    cell.text.size()});
  texts_.append(cell.text);
}

void CellCollector::placeSorted(CellSink& sink) {
  std::stable_sort(cells_.begin(), cells_.end(), [](const Kept& a, const Kept& b) {
    return a.row != b.row ? a.row < b.row : a.column < b.column;
  });
  for (const Kept& k : cells_) {
    Cell cell;
    cell.type = k.type;
    cell.format = k.format;
    cell.column = k.column;
    cell.row = k.row;
    cell.value = k.value;
    cell.text = std::string_view(texts_).substr(k.textAt, k.textLength);
    sink.placeCell(cell);
  }
}

}  // namespace tabrix
