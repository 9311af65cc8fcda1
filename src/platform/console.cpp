#include "platform/console.h"

#include <cstdio>

namespace tabrix {

void PlainConsole::show(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
}

void PlainConsole::fail(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

int PlainConsole::readKey() {
  std::fflush(stdout);
  int c = std::getchar();
  return c == EOF ? -1 : c;
}

std::optional<std::string> PlainConsole::readWord(bool wholeLine) {
  std::fflush(stdout);
  int c;
  do c = std::getchar();
  while (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f');
  if (c == EOF) return std::nullopt;
  std::string word;
  while (c != EOF && c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\v' && c != '\f') {
    word += static_cast<char>(c);
    c = std::getchar();
  }
  while (wholeLine && c != EOF && c != '\n') c = std::getchar();
  return word;
}

std::unique_ptr<Console> makeStandardConsole() { return std::make_unique<PlainConsole>(); }

}  // namespace tabrix
