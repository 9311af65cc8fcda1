// JSON Lines: one object per cell of the chosen range that holds a record, in row order,
// with what the cell shows, what it stores, its format and, for a formula, its text.
//
//   {"cell":"B3","row":3,"col":2,"type":"formula","format":"F2","value":0.125,
//    "text":"0.13","formula":"+B1/8"}
//
// For a cell given by several records the last one wins, as in the listing; a formula and
// the STRING record after it are one object (its "string", and the text it shows). So each
// cell's object is held until a record of another cell comes.
#pragma once

#include <cstdint>
#include <string>

#include "platform/charset.h"
#include "platform/output_file.h"
#include "rows/column_widths.h"
#include "worksheet/csv_sink.h"
#include "worksheet/formula_text.h"
#include "worksheet/sink.h"

namespace tabrix {

// The short code the spreadsheet showed for a format byte ("F2", ",0", "D1", "default"),
// or null for the formats that show nothing.
const char* formatCode(uint8_t format, char (&buffer)[8]);

class JsonSink final : public FormatSink {
 public:
  JsonSink(const ColumnWidths& widths, ByteSink& out, const CharsetTable* charset)
      : widths_(widths), scratch_(widths), out_(out), charset_(charset) {}

  void begin(const RangeEntry& range) override { range_ = range; }
  void placeCell(const Cell& cell) override;
  void finish() override;

 private:
  // The object of the cell held, in its parts.
  struct Held {
    bool any = false;
    int16_t row = 0, column = 0;
    bool formula = false;
    std::string head;     // from "cell" to "value" (or "prefix"), without a separator after
    std::string text;     // what the cell shows
    std::string tail;     // "formula" and "fault", each after a comma
    std::string string;   // a formula's string result, as JSON
  };
  void startOver() override {
    held_ = Held{};
    buffer_.clear();
  }
  void hold(const Cell& cell);
  void takeString(const Cell& cell);
  void writeHeld();
  void flush();

  const ColumnWidths& widths_;
  ScratchRow scratch_;
  ByteSink& out_;
  const CharsetTable* charset_;
  RangeEntry range_;
  Held held_;
  FormulaDecoder decoder_;
  FormulaText formula_;
  std::string buffer_;  // lines on their way to the output
};

}  // namespace tabrix
