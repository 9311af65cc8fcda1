// Reads CSV text back into records of fields, strictly: a field is either bare (no
// comma, double quote or line break in it) or enclosed in double quotes with the
// double quotes inside doubled, and every record ends with a line feed.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tabrix::fixture {

using CsvRecord = std::vector<std::string>;

// The records of `text`; nothing when it is not CSV of that form.
inline std::optional<std::vector<CsvRecord>> parseCsv(std::string_view text) {
  std::vector<CsvRecord> records;
  size_t at = 0;
  while (at < text.size()) {
    CsvRecord record;
    for (;;) {
      std::string field;
      if (at < text.size() && text[at] == '"') {
        ++at;
        for (;;) {
          if (at >= text.size()) return std::nullopt;
          if (text[at] == '"') {
            if (at + 1 < text.size() && text[at + 1] == '"') {
              field += '"';
              at += 2;
              continue;
            }
            ++at;
            break;
          }
          field += text[at++];
        }
      } else {
        while (at < text.size() && text[at] != ',' && text[at] != '\n') {
          if (text[at] == '"' || text[at] == '\r') return std::nullopt;
          field += text[at++];
        }
      }
      record.push_back(std::move(field));
      if (at >= text.size()) return std::nullopt;  // no line feed at the end
      if (text[at++] == '\n') break;
      if (text[at - 1] != ',') return std::nullopt;
    }
    records.push_back(std::move(record));
  }
  return records;
}

}  // namespace tabrix::fixture
