// A copy for the short texts of cells (a number, a label, a piece of one): the library's
// memcpy is a call whatever the size, while most of these texts are a few bytes long.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tabrix {

// Copies n bytes from src to dst, as memcpy does. Up to 32 bytes go as word copies of a
// fixed size that may overlap each other (all loads before the stores); longer copies
// are memcpy's.
inline void copyBytes(void* dst, const void* src, size_t n) {
  auto* d = static_cast<unsigned char*>(dst);
  const auto* s = static_cast<const unsigned char*>(src);
  if (n > 16 && n <= 32) {
    uint64_t a, b, c, e;
    std::memcpy(&a, s, 8);
    std::memcpy(&b, s + 8, 8);
    std::memcpy(&c, s + n - 16, 8);
    std::memcpy(&e, s + n - 8, 8);
    std::memcpy(d, &a, 8);
    std::memcpy(d + 8, &b, 8);
    std::memcpy(d + n - 16, &c, 8);
    std::memcpy(d + n - 8, &e, 8);
  } else if (n >= 8 && n <= 16) {
    uint64_t head, tail;
    std::memcpy(&head, s, 8);
    std::memcpy(&tail, s + n - 8, 8);
    std::memcpy(d, &head, 8);
    std::memcpy(d + n - 8, &tail, 8);
  } else if (n >= 4 && n < 8) {
    uint32_t head, tail;
    std::memcpy(&head, s, 4);
    std::memcpy(&tail, s + n - 4, 4);
    std::memcpy(d, &head, 4);
    std::memcpy(d + n - 4, &tail, 4);
  } else if (n > 0 && n < 4) {
    unsigned char first = s[0], middle = s[n / 2], last = s[n - 1];
    d[0] = first;
    d[n / 2] = middle;
    d[n - 1] = last;
  } else if (n > 32) {
    std::memcpy(d, s, n);
  }
}

}  // namespace tabrix
