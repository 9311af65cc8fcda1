// Fuzz target: a whole conversion on arbitrary bytes. The input is
//   byte 0        the range key (0..25 and 32..57 of its low six bits are the letters
//                 A..Z and a..z; anything else is pressed as it is, an invalid key)
//   bytes 1..NUL  the typed range, used when the key chooses "User Input"
//   the rest      the worksheet
// The run uses a scripted console and keeps every file in memory. Besides the sanitizers
// it checks what a run must always give: a known status, and an output of whole lines
// with no control characters.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "memory_run.h"

namespace {

char keyOf(uint8_t b) {
  int low = b & 0x1F;
  if (low >= 26 || (b & 0xC0) != 0) return static_cast<char>(b);
  return static_cast<char>(((b & 0x20) ? 'a' : 'A') + low);
}

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string keys(1, keyOf(data[0]));
  size_t at = 1;
  std::string typed;
  while (at < size && data[at] != 0) typed += static_cast<char>(data[at++]);
  if (at < size) ++at;  // the NUL
  std::vector<std::string> words;
  if (!typed.empty()) words.push_back(typed);

  tabrix::fixture::MemoryRun run = tabrix::fixture::runInMemory(
      std::span<const uint8_t>(data + at, size - at), keys, words);

  check(run.status == 0 || run.status == 1);
  check((run.status == 1) == !run.failed.empty());
  check(run.status == 0 ? run.output.has_value() : !run.output.has_value());
  if (run.output) {
    const std::string& out = *run.output;
    check(out.empty() || out.back() == '\n');
    for (char ch : out) check(ch == '\n' || static_cast<unsigned char>(ch) >= 0x20);
  }
  for (char ch : run.shown) {
    unsigned char c = static_cast<unsigned char>(ch);
    check(c == '\n' || c == '\r' || (c >= 0x20 && (c < 0x7F || c > 0x9F)));
  }
  return 0;
}
