#include "rows/csv_writer.h"

#include <algorithm>
#include <cstring>

namespace tabrix {
namespace {

constexpr size_t kBufferSize = 64 * 1024;

bool needsQuotes(std::string_view text) {
  if (text.empty()) return false;
  if (text.front() == ' ' || text.back() == ' ') return true;
  return text.find_first_of(",\"\r\n") != std::string_view::npos;
}

}  // namespace

CsvWriter::CsvWriter(ByteSink& out)
    : out_(out), pendingText_(new char[kMaxField]), buffer_(new char[kBufferSize]) {}

void CsvWriter::setShape(int16_t firstRow, int16_t lastRow, int16_t firstColumn,
                         int16_t lastColumn) {
  firstRow_ = firstRow;
  lastRow_ = lastRow;
  firstColumn_ = firstColumn;
  lastColumn_ = lastColumn;
  row_ = firstRow;
  column_ = firstColumn;
  emptyRecord_ = true;
  pending_ = false;
}

char* CsvWriter::quoteField(std::string_view text, char* out) {
  if (!needsQuotes(text)) {
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
  }
  *out++ = '"';
  for (char c : text) {
    if (c == '"') *out++ = '"';
    *out++ = c;
  }
  *out++ = '"';
  return out;
}

void CsvWriter::setField(int16_t row, int16_t column, std::string_view text) {
  if (finished_ || row < firstRow_ || row > lastRow_ || column < firstColumn_ ||
      column > lastColumn_)
    return;
  if (pending_) {
    if (row == pendingRow_ && column == pendingColumn_) {
      pending_ = false;  // replaced below
    } else if (row < pendingRow_ || (row == pendingRow_ && column < pendingColumn_)) {
      return;
    } else {
      writeField(pendingRow_, pendingColumn_, {pendingText_.get(), pendingSize_});
      pending_ = false;
    }
  } else if (row < row_ || (row == row_ && column < column_)) {
    return;
  }
  pendingSize_ = std::min(text.size(), kMaxField);
  std::memcpy(pendingText_.get(), text.data(), pendingSize_);
  pendingRow_ = row;
  pendingColumn_ = column;
  pending_ = true;
}

void CsvWriter::finish() {
  if (finished_) return;
  finished_ = true;
  if (pending_) writeField(pendingRow_, pendingColumn_, {pendingText_.get(), pendingSize_});
  pending_ = false;
  if (lastRow_ >= firstRow_ && lastColumn_ >= firstColumn_) {
    moveTo(lastRow_, lastColumn_ + 1);
    endRecord();
  }
  flush();
}

void CsvWriter::writeField(int row, int column, std::string_view text) {
  moveTo(row, column);
  separate();
  if (used_ + 2 * text.size() + 2 > kBufferSize) flush();
  used_ = static_cast<size_t>(quoteField(text, buffer_.get() + used_) - buffer_.get());
  if (!text.empty()) emptyRecord_ = false;
  column_ = column + 1;
}

// Writes the empty fields and the record ends that come before the field of `column` in
// `row`; `column` may be one past the last, for the end of the record.
void CsvWriter::moveTo(int row, int column) {
  while (row_ < row) {
    for (; column_ <= lastColumn_; ++column_) separate();
    endRecord();
    ++row_;
    column_ = firstColumn_;
  }
  for (; column_ < column; ++column_) separate();
}

// The comma before the field at column_, if it is not the record's first.
void CsvWriter::separate() {
  if (column_ > firstColumn_) put(",", 1);
}

void CsvWriter::endRecord() {
  // A record of one empty field would be an empty line, which many readers skip.
  if (emptyRecord_ && firstColumn_ == lastColumn_) put("\"\"", 2);
  put("\n", 1);
  emptyRecord_ = true;
}

void CsvWriter::put(const char* data, size_t n) {
  if (used_ + n > kBufferSize) flush();
  std::memcpy(buffer_.get() + used_, data, n);
  used_ += n;
}

void CsvWriter::flush() {
  if (used_ > 0) out_.write(buffer_.get(), used_);
  used_ = 0;
}

}  // namespace tabrix
