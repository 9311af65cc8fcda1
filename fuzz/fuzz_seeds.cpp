// Writes the damaged-sheet fixtures of the tests as seed inputs of fuzz_run, each behind
// the prefix that chooses "ENTIRE FILE": one file per fixture in the directory given.
#include <cstdio>
#include <fstream>
#include <string>

#include "damaged_sheets.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_seeds DIR\n");
    return 2;
  }
  int written = 0;
  for (const auto& sheet : tabrix::fixture::damagedSheets()) {
    std::ofstream out(std::string(argv[1]) + "/fixture-" + sheet.name, std::ios::binary);
    out << 'A' << '\0' << sheet.bytes;
    if (!out) {
      std::fprintf(stderr, "cannot write %s\n", sheet.name);
      return 1;
    }
    ++written;
  }
  std::printf("%d fixture seeds\n", written);
  return 0;
}
