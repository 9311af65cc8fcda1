// Writes the compiled codes of a formula operand by operand, so that a test states a
// formula as the reverse Polish it is stored in: Codes().cell(...).integer(1).op(9).end().
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace tabrix::fixture {

// A coordinate word: relative to the formula's cell (bit 15 set, the offset in bits 0-13)
// or absolute.
inline uint16_t rel(int offset) { return static_cast<uint16_t>(0x8000 | (offset & 0x3FFF)); }
inline uint16_t abs(int value) { return static_cast<uint16_t>(value); }

class Codes {
 public:
  using Bytes = std::vector<uint8_t>;

  Codes& constant(double v) {
    bytes_.push_back(0);
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    for (int i = 0; i < 8; ++i) bytes_.push_back(static_cast<uint8_t>(bits >> (8 * i)));
    return *this;
  }
  Codes& cell(uint16_t column, uint16_t row) {
    bytes_.push_back(1);
    return words({column, row});
  }
  Codes& range(uint16_t c1, uint16_t r1, uint16_t c2, uint16_t r2) {
    bytes_.push_back(2);
    return words({c1, r1, c2, r2});
  }
  Codes& end() { return code(3); }
  Codes& parentheses() { return code(4); }
  Codes& integer(int16_t v) {
    bytes_.push_back(5);
    return words({static_cast<uint16_t>(v)});
  }
  Codes& string(std::string_view text) {
    bytes_.push_back(6);
    bytes_.insert(bytes_.end(), text.begin(), text.end());
    bytes_.push_back(0);
    return *this;
  }
  // An operator or a function of fixed arguments.
  Codes& code(uint8_t c) {
    bytes_.push_back(c);
    return *this;
  }
  // A list function and its count byte.
  Codes& list(uint8_t c, uint8_t count) {
    bytes_.push_back(c);
    bytes_.push_back(count);
    return *this;
  }
  Codes& raw(const Bytes& b) {
    bytes_.insert(bytes_.end(), b.begin(), b.end());
    return *this;
  }
  // Drops the last n bytes written.
  Codes& truncate(size_t n) {
    bytes_.resize(bytes_.size() > n ? bytes_.size() - n : 0);
    return *this;
  }

  const Bytes& bytes() const { return bytes_; }
  operator const Bytes&() const { return bytes_; }

 private:
  Codes& words(std::initializer_list<uint16_t> ws) {
    for (uint16_t w : ws) {
      bytes_.push_back(static_cast<uint8_t>(w));
      bytes_.push_back(static_cast<uint8_t>(w >> 8));
    }
    return *this;
  }
  Bytes bytes_;
};

}  // namespace tabrix::fixture
