#include "rows/json_text.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

namespace tabrix {
namespace {

// What a byte becomes in a JSON string.
enum Class : unsigned char { kPlain, kShort, kControl, kHigh };

constexpr std::array<unsigned char, 256> kClasses = [] {
  std::array<unsigned char, 256> c{};
  for (int b = 0; b < 256; ++b)
    c[b] = b >= 0x80 ? kHigh : b < 0x20 || b == 0x7F ? kControl : kPlain;
  for (int b : {'"', '\\', '\n', '\r', '\t'}) c[b] = kShort;
  return c;
}();

}  // namespace

char* writeJsonString(char* out, std::string_view bytes, const CharsetTable* charset) {
  static constexpr char kHex[] = "0123456789abcdef";
  *out++ = '"';
  for (char ch : bytes) {
    auto c = static_cast<unsigned char>(ch);
    switch (kClasses[c]) {
      case kPlain:
        *out++ = ch;
        break;
      case kShort:
        *out++ = '\\';
        *out++ = c == '\n' ? 'n' : c == '\r' ? 'r' : c == '\t' ? 't' : ch;
        break;
      case kControl:
        std::memcpy(out, "\\u00", 4);
        out[4] = kHex[c >> 4];
        out[5] = kHex[c & 0xF];
        out += 6;
        break;
      default:
        if (charset) {
          std::string_view s = charset->of(c);
          std::memcpy(out, s.data(), s.size());
          out += s.size();
        } else {
          *out++ = static_cast<char>(0xC0 | c >> 6);
          *out++ = static_cast<char>(0x80 | (c & 0x3F));
        }
    }
  }
  *out++ = '"';
  return out;
}

char* writeJsonNumber(char* out, double value) {
  if (std::isfinite(value)) {
    auto [end, error] = std::to_chars(out, out + kJsonNumberBound, value);
    if (error == std::errc()) return end;
  }
  std::memcpy(out, "null", 4);
  return out + 4;
}

void appendJsonString(std::string& out, std::string_view bytes, const CharsetTable* charset) {
  size_t at = out.size();
  out.resize(at + jsonStringBound(bytes.size()));
  out.resize(static_cast<size_t>(writeJsonString(out.data() + at, bytes, charset) - out.data()));
}

void appendJsonNumber(std::string& out, double value) {
  size_t at = out.size();
  out.resize(at + kJsonNumberBound);
  out.resize(static_cast<size_t>(writeJsonNumber(out.data() + at, value) - out.data()));
}

}  // namespace tabrix
