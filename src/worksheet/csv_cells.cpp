#include "worksheet/csv_cells.h"

#include <algorithm>

#include "render/render.h"

namespace tabrix {
namespace {

std::string_view trimBlanks(std::string_view s) {
  size_t first = s.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

}  // namespace

std::string_view csvFieldText(const Cell& cell, int width, RowImage& scratch) {
  switch (cell.type) {
    case kTypeBlank:
    case kTypeLabel:
    case kTypeString: {
      if (cell.text.empty()) return {};
      std::string_view body = cell.text.substr(1);
      if (cell.text[0] != '\\') return body;
      if (body.empty() || body[0] == ' ') return {};
      if (width <= 0) return {};
      scratch.placeLabel(width, cell.text);
      return scratch.text();
    }
    default: {
      // What writes nothing in the listing: a format that shows nothing, a column of
      // width 0. Every other text is written from the first position on with a NUL
      // after it, so nothing of an earlier text is left in front of it.
      int type = (cell.format >> 4) & 0x07;
      if (type == 5 || type == 6 || width <= 0) return {};
      renderNumber(scratch, cell.format, width, cell.value);
      return trimBlanks(scratch.text());
    }
  }
}

void CsvBounds::placeCell(const Cell& cell) {
  if (inOrder_) {
    if (cell.row < row_ || (cell.row == row_ && cell.column < column_)) inOrder_ = false;
    row_ = cell.row;
    column_ = cell.column;
  }
  if (!ranged_ || !inRange(cell, range_)) return;
  ++cells_;
  lastRow_ = std::max(lastRow_, cell.row);
  lastColumn_ = std::max(lastColumn_, cell.column);
}

void CsvBounds::shape(CsvWriter& writer) const {
  if (cells_ == 0) {
    writer.setShape(0, -1, 0, -1);
    return;
  }
  writer.setShape(std::max<int16_t>(range_.startRow, 0), lastRow_,
                  std::max<int16_t>(range_.startCol, 0), lastColumn_);
}

void CsvCellSink::placeCell(const Cell& cell) {
  if (!inRange(cell, range_)) return;
  writer_.setField(cell.row, cell.column, csvFieldText(cell, widths_.of(cell.column), scratch_));
}

}  // namespace tabrix
