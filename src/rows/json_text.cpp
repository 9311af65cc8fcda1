#include "rows/json_text.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>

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

// True when one of the bytes of `word` is not copied as it is: a control character, the
// quote, the backslash, DEL or a byte from 0x80 on.
template <typename Word>
constexpr bool anyToEscape(Word word) {
  constexpr Word kOnes = static_cast<Word>(0x0101010101010101);
  constexpr Word kHigh = static_cast<Word>(0x8080808080808080);
  Word quote = word ^ (kOnes * '"'), backslash = word ^ (kOnes * '\\');
  Word low = word & ~kHigh;
  Word below = (word - kOnes * 0x20) & ~word;  // a byte below 0x20
  Word del = low + kOnes;                      // 0x7F carries into bit 7
  Word isQuote = (quote - kOnes) & ~quote, isBackslash = (backslash - kOnes) & ~backslash;
  return ((below | del | isQuote | isBackslash | word) & kHigh) != 0;
}

template <typename Word>
Word load(const char* p) {
  Word word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

}  // namespace

char* writeJsonString(char* out, std::string_view bytes, const CharsetTable* charset) {
  static constexpr char kHex[] = "0123456789abcdef";
  *out++ = '"';
  // Eight bytes at a time while none of them needs escaping; the last few of a longer text
  // as the word that ends it, and a text of four to seven bytes as two words of four that
  // overlap. What such a word writes again in front of them is the same plain bytes.
  const size_t n = bytes.size();
  while (bytes.size() >= 8) {
    auto word = load<uint64_t>(bytes.data());
    if (anyToEscape(word)) break;
    std::memcpy(out, &word, 8);
    out += 8;
    bytes.remove_prefix(8);
  }
  if (bytes.size() < 8 && !bytes.empty()) {
    size_t left = bytes.size();
    if (n >= 8) {
      auto word = load<uint64_t>(bytes.data() + left - 8);
      if (!anyToEscape(word)) {
        std::memcpy(out + left - 8, &word, 8);
        out += left;
        *out++ = '"';
        return out;
      }
    } else if (left >= 4) {
      auto head = load<uint32_t>(bytes.data()), tail = load<uint32_t>(bytes.data() + left - 4);
      if (!anyToEscape(head) && !anyToEscape(tail)) {
        std::memcpy(out, &head, 4);
        std::memcpy(out + left - 4, &tail, 4);
        out += left;
        *out++ = '"';
        return out;
      }
    }
  }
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

namespace {

constexpr double kPowers[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};

// The shortest text of a value from 1e-3 up to 1e5 (either sign) that has at most eight
// decimals, which is std::to_chars's text of it; null for any other value. The decimals
// are the fewest k for which value * 10^k is an integer m whose quotient m / 10^k, rounded
// as every division is, gives the value back: that quotient is what reading "m" with k
// decimals gives. In this span of values the plain form is never longer than the one with
// an exponent, and 10^-8 is wider than a double's step, so no other m of k decimals reads
// back to the value.
// The integer nearest to `x`, from 0 up to 2^53.
double nearest(double x) { return static_cast<double>(static_cast<int64_t>(x + 0.5)); }

char* writeShortDecimal(char* out, double value) {
  double magnitude = std::fabs(value);
  if (!(magnitude >= 1e-3 && magnitude < 1e5)) return nullptr;
  // A value of at most eight decimals is within a few thousandths of an integer when
  // multiplied by 10^8 (the error of the double and of the product); most others are not.
  constexpr double kMost = kPowers[std::size(kPowers) - 1];
  if (double scaled = magnitude * kMost; std::fabs(scaled - nearest(scaled)) > 1e-2)
    return nullptr;
  for (int k = 0; k < static_cast<int>(std::size(kPowers)); ++k) {
    double scaled = magnitude * kPowers[k];
    double m = nearest(scaled);
    if (std::fabs(scaled - m) > 1e-2 || m / kPowers[k] != magnitude) continue;
    char digits[24];
    char* end = std::to_chars(digits, digits + sizeof digits, static_cast<uint64_t>(m)).ptr;
    auto n = static_cast<int>(end - digits);
    if (value < 0) *out++ = '-';
    if (n <= k) {  // a value below 1: "0." and the zeros in front of the digits
      *out++ = '0';
      *out++ = '.';
      for (int z = n; z < k; ++z) *out++ = '0';
      std::memcpy(out, digits, static_cast<size_t>(n));
      return out + n;
    }
    std::memcpy(out, digits, static_cast<size_t>(n - k));
    out += n - k;
    if (k > 0) {
      *out++ = '.';
      std::memcpy(out, digits + n - k, static_cast<size_t>(k));
      out += k;
    }
    return out;
  }
  return nullptr;
}

}  // namespace

char* writeJsonNumber(char* out, double value) {
  if (char* end = writeShortDecimal(out, value)) return end;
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
