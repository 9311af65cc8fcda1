// The dialogue of a run: the prompts and lists shown, the keys and words read. A run that
// asks nothing (one driven from the command line) has a QuietDialogue, which holds no stream
// and so cannot show anything by accident.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tabrix {

class Dialogue {
 public:
  virtual ~Dialogue() = default;

  // Sets the dialogue colours (yellow on blue) and clears the screen. A dialogue that is
  // not on a colour terminal does nothing here.
  virtual void startDialogue() = 0;

  // Shows text at the cursor exactly as given ("\n" and "\r" included).
  virtual void show(std::string_view text) = 0;

  // Reads one key without echo: a character code 0..255, or -1 at end of input.
  virtual int readKey() = 0;

  // Reads one whitespace-delimited word, echoed as typed; nullopt at end of input before
  // any character of a word. With wholeLine, the rest of the word's line, its line feed
  // included, is consumed too, so none of it is taken as a later key.
  virtual std::optional<std::string> readWord(bool wholeLine) = 0;

  // Sends what has been shown to the screen now. The prompts go out when a key or word is
  // read; texts shown while the file is read (the progress line, fault reports) are
  // followed by a flush so that they appear as they happen.
  virtual void flush() = 0;

  // Puts the terminal back as it was found. Safe to call more than once.
  virtual void restore() = 0;
};

// The dialogue of a run that asks nothing: shows nothing, and input has always ended.
class QuietDialogue final : public Dialogue {
 public:
  void startDialogue() override {}
  void show(std::string_view) override {}
  int readKey() override { return -1; }
  std::optional<std::string> readWord(bool) override { return std::nullopt; }
  void flush() override {}
  void restore() override {}
};

// Reads one whitespace-delimited word from the bytes `next()` yields (-1 at their end), as
// Dialogue::readWord describes it; shared by the dialogues.
template <class NextByte>
std::optional<std::string> scanWord(NextByte next, bool wholeLine) {
  auto space = [](int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
  };
  int c;
  do c = next();
  while (space(c));
  if (c < 0) return std::nullopt;
  std::string word;
  while (c >= 0 && !space(c)) {
    word += static_cast<char>(c);
    c = next();
  }
  while (wholeLine && c >= 0 && c != '\n') c = next();
  return word;
}

}  // namespace tabrix
