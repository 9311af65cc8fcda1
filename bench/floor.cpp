// The least work that turns a worksheet's record stream into rows, as the yardstick the
// benchmark measures the tool against: the whole file read at once, the records walked,
// each number made with std::to_chars at the cell's decimals, each label copied to its
// column's start, each row written as a line.
//
//   floor SHEET OUT
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

uint16_t u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

struct Rows {
  std::vector<char> line = std::vector<char>(256 * 255 + 512, ' ');
  size_t used = 0;  // the line's length so far
  std::vector<char> out;
  std::FILE* file;

  void flushRow() {
    out.insert(out.end(), line.begin(), line.begin() + static_cast<std::ptrdiff_t>(used));
    out.push_back('\n');
    std::memset(line.data(), ' ', used);
    used = 0;
    if (out.size() >= (1u << 16)) {
      std::fwrite(out.data(), 1, out.size(), file);
      out.clear();
    }
  }
  void put(size_t at, const char* text, size_t n) {
    if (at + n > line.size()) return;
    std::memcpy(line.data() + at, text, n);
    if (at + n > used) used = at + n;
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s SHEET OUT\n", argv[0]);
    return 2;
  }
  std::FILE* in = std::fopen(argv[1], "rb");
  if (!in) return 1;
  std::vector<uint8_t> data;
  std::fseek(in, 0, SEEK_END);
  data.resize(static_cast<size_t>(std::ftell(in)));
  std::fseek(in, 0, SEEK_SET);
  if (std::fread(data.data(), 1, data.size(), in) != data.size()) return 1;
  std::fclose(in);

  Rows rows;
  rows.file = std::fopen(argv[2], "wb");
  if (!rows.file) return 1;
  uint8_t width[256];
  std::memset(width, 9, sizeof width);
  size_t start[257];
  bool startsKnown = false;
  int row = -1;

  size_t at = 0;
  while (at + 4 <= data.size()) {
    uint16_t type = u16(&data[at]), len = u16(&data[at + 2]);
    const uint8_t* d = &data[at + 4];
    at += 4;
    if (at + len > data.size()) break;
    at += len;
    if (type == 7 && len >= 7) std::memset(width, d[6], sizeof width);
    if (type == 8 && len >= 3 && u16(d) < 256) width[u16(d)] = d[2];
    if ((type < 12 || type > 16) && type != 51) continue;
    if (len < 5) continue;
    if (!startsKnown) {
      start[0] = 0;
      for (int c = 0; c < 256; ++c) start[c + 1] = start[c] + width[c];
      startsKnown = true;
    }
    int col = u16(d + 1), r = static_cast<int16_t>(u16(d + 3));
    if (col > 255 || r < 0) continue;
    if (r != row) {
      if (row >= 0)
        for (; row < r; ++row) rows.flushRow();
      row = r;
    }
    char text[64];
    if ((type == 14 || type == 16) && len >= 13) {
      double x;
      std::memcpy(&x, d + 5, 8);
      auto res = std::to_chars(text, text + sizeof text, x, std::chars_format::fixed, d[0] & 15);
      if (res.ec == std::errc()) rows.put(start[col], text, static_cast<size_t>(res.ptr - text));
    } else if (type == 13 && len >= 7) {
      auto res = std::to_chars(text, text + sizeof text, static_cast<int16_t>(u16(d + 5)));
      rows.put(start[col], text, static_cast<size_t>(res.ptr - text));
    } else if (type == 15 || type == 51) {
      // A label's body follows its prefix character; a string has no prefix.
      size_t skip = type == 15 && len > 5 ? 1 : 0;
      const char* s = reinterpret_cast<const char*>(d + 5 + skip);
      rows.put(start[col], s, strnlen(s, len - 5 - skip));
    }
  }
  if (row >= 0) rows.flushRow();
  std::fwrite(rows.out.data(), 1, rows.out.size(), rows.file);
  return std::fclose(rows.file) == 0 ? 0 : 1;
}
