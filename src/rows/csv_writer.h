// Writes cell fields as CSV records: one record per row, the same number of fields in
// every record, fields quoted where a reader would otherwise misread them.
//
// The shape of the records (their rows and their fields' columns) is fixed before the
// first field; cells then come in row order, and the writer fills in the empty fields and
// the records of empty fields between them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/output_file.h"

namespace tabrix {

class CsvWriter {
 public:
  // The longest field kept; any cell's text is far shorter.
  static constexpr size_t kMaxField = 1024;

  explicit CsvWriter(ByteSink& out);

  // Records for rows firstRow..lastRow, each with the fields of columns
  // firstColumn..lastColumn. A shape empty in rows or in columns writes no record at all.
  void setShape(int16_t firstRow, int16_t lastRow, int16_t firstColumn, int16_t lastColumn);

  // The field of a cell. A field given again for the same cell replaces the one before
  // (a formula, then its string result); a cell outside the shape, or before the last one
  // given, is dropped.
  void setField(int16_t row, int16_t column, std::string_view text);

  // Completes the records up to the shape's last row and hands every byte to the sink.
  // Nothing is written after it.
  void finish();

  // A field as CSV writes it: enclosed in double quotes when it holds a comma, a double
  // quote, a line break or begins or ends with a blank, a double quote inside doubled.
  // Appends to `out`, which has room for 2 * text.size() + 2 characters; returns the end.
  static char* quoteField(std::string_view text, char* out);

 private:
  void writeField(int row, int column, std::string_view text);
  void moveTo(int row, int column);
  void separate();
  void endRecord();
  void put(const char* data, size_t n);
  void flush();

  ByteSink& out_;
  int firstRow_ = 0, lastRow_ = -1;
  int firstColumn_ = 0, lastColumn_ = -1;
  // The next field to write: its row and its column.
  int row_ = 0, column_ = 0;
  bool emptyRecord_ = true;  // nothing but empty fields in the record so far
  bool finished_ = false;
  // The field of the last cell given, written once a later cell (or the end) comes.
  bool pending_ = false;
  int pendingRow_ = 0, pendingColumn_ = 0;
  size_t pendingSize_ = 0;
  std::unique_ptr<char[]> pendingText_;
  // Bytes on their way to the sink.
  std::unique_ptr<char[]> buffer_;
  size_t used_ = 0;
};

}  // namespace tabrix
