#include "worksheet/json_sink.h"

#include <cstdio>
#include <string_view>

#include "rows/json_text.h"
#include "worksheet/formula.h"

namespace tabrix {
namespace {

constexpr size_t kFlushAt = 64 * 1024;

const char* typeName(uint16_t type) {
  switch (type) {
    case kTypeBlank: return "blank";
    case kTypeInteger: return "integer";
    case kTypeNumber: return "number";
    case kTypeFormula: return "formula";
    default: return "label";
  }
}

// A label's or a string's text as stored: the record's bytes from `from` to the first NUL.
std::string_view storedText(const Cell& cell, size_t from) {
  if (cell.data.size() <= from) return {};
  std::string_view bytes(reinterpret_cast<const char*>(cell.data.data()) + from,
                         cell.data.size() - from);
  return bytes.substr(0, bytes.find('\0'));
}

}  // namespace

const char* formatCode(uint8_t format, char (&buffer)[8]) {
  int type = format >> 4 & 0x07, low = format & 0x0F;
  static constexpr char kTypes[] = "FSCP,";
  if (type <= 4) {
    std::snprintf(buffer, sizeof buffer, "%c%d", kTypes[type], low);
    return buffer;
  }
  if (type != 7) return nullptr;
  static constexpr const char* kSpecial[16] = {
      "+", "G", "D1", "D2", "D3", "T", "H", "D6", "D7", "D4", "D5", "D8", "D9",
      nullptr, nullptr, "default"};
  return kSpecial[low];
}

void JsonSink::placeCell(const Cell& cell) {
  if (!keepsOrder(cell) || !inRange(cell, range_)) return;
  bool same = held_.any && held_.row == cell.row && held_.column == cell.column;
  if (same && held_.formula && cell.type == kTypeString) return takeString(cell);
  if (held_.any && !same) writeHeld();
  hold(cell);
}

void JsonSink::hold(const Cell& cell) {
  held_.any = true;
  held_.row = cell.row;
  held_.column = cell.column;
  held_.formula = cell.type == kTypeFormula;
  held_.string.clear();
  held_.tail.clear();
  std::string& h = held_.head;
  h.assign("{\"cell\":\"");
  h += columnLetters(cell.column);
  h += std::to_string(cell.row + 1);
  h += "\",\"row\":";
  h += std::to_string(cell.row + 1);
  h += ",\"col\":";
  h += std::to_string(cell.column + 1);
  h += ",\"type\":\"";
  h += typeName(cell.type);
  h += "\",\"format\":";
  // The format byte as stored: an integer's 0xFF, which renders as 0x00, is the default.
  uint8_t format = cell.type == kTypeInteger && !cell.data.empty() ? cell.data[0] : cell.format;
  char code[8];
  if (const char* c = formatCode(format, code)) {
    h += '"';
    h += c;
    h += '"';
  } else {
    h += "null";
  }
  switch (cell.type) {
    case kTypeBlank:
      break;
    case kTypeLabel:
    case kTypeString: {
      // A string result alone has no prefix: it shows as a left-aligned label.
      bool label = cell.type == kTypeLabel;
      std::string_view stored = storedText(cell, layout::kTextAt);
      std::string_view prefix = label ? stored.substr(0, 1) : std::string_view("'");
      h += ",\"value\":";
      appendJsonString(h, label ? stored.substr(prefix.size()) : stored, charset_);
      h += ",\"prefix\":";
      appendJsonString(h, prefix, charset_);
      break;
    }
    case kTypeInteger:
      h += ",\"value\":";
      h += std::to_string(static_cast<int>(cell.stored));
      break;
    default:
      h += ",\"value\":";
      appendJsonNumber(h, cell.stored);
      break;
  }
  held_.text.clear();
  appendJsonString(held_.text, csvFieldText(cell, widths_.of(cell.column), scratch_.rows()),
                   charset_);
  if (!held_.formula) return;
  decoder_.decodeRecord(cell.data, formula_);
  std::string& t = held_.tail;
  if (formula_.decodable) {
    t += ",\"formula\":";
    appendJsonString(t, formula_.text, charset_);
  } else {
    t += ",\"formula\":null,\"formula_error\":";
    appendJsonString(t, formula_.errorText(), nullptr);
  }
  if (const char* fault = faultKind(cell.stored)) {
    t += ",\"fault\":\"";
    t += fault;
    t += '"';
  }
}

void JsonSink::takeString(const Cell& cell) {
  held_.string.clear();
  appendJsonString(held_.string, storedText(cell, layout::kTextAt), charset_);
  held_.text.clear();
  appendJsonString(held_.text, csvFieldText(cell, widths_.of(cell.column), scratch_.rows()),
                   charset_);
}

void JsonSink::writeHeld() {
  buffer_ += held_.head;
  buffer_ += ",\"text\":";
  buffer_ += held_.text;
  buffer_ += held_.tail;
  if (!held_.string.empty()) {
    buffer_ += ",\"string\":";
    buffer_ += held_.string;
  }
  buffer_ += "}\n";
  held_.any = false;
  if (buffer_.size() >= kFlushAt) flush();
}

void JsonSink::flush() {
  out_.write(buffer_.data(), buffer_.size());
  buffer_.clear();
}

void JsonSink::finish() {
  if (held_.any) writeHeld();
  flush();
}

}  // namespace tabrix
