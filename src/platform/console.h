// The text console of the dialogue: where prompts and messages are shown and keys read.
// The driver talks only to this interface, so a test can script a whole dialogue.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tabrix {

// The failures of a run that concern one of its files; each face words them its own way.
enum class FileFailure {
  kOpenWorksheet,      // the worksheet cannot be opened for reading
  kCreateOutput,       // the output cannot be created
  kFinishOutput,       // the output could not be finished
  kOutputIsWorksheet,  // the output named is the worksheet itself
};

class Console {
 public:
  virtual ~Console() = default;

  // Sets the dialogue colours (yellow on blue) and clears the screen. A console that is
  // not a colour terminal does nothing here.
  virtual void startDialogue() = 0;

  // Shows text at the cursor exactly as given ("\n" and "\r" included).
  virtual void show(std::string_view text) = 0;

  // Reads one key without echo: a character code 0..255, or -1 at end of input.
  virtual int readKey() = 0;

  // Reads one whitespace-delimited word, echoed as typed; nullopt at end of input before
  // any character of a word. With wholeLine, the rest of the word's line, its line feed
  // included, is consumed too, so none of it is taken as a later key.
  virtual std::optional<std::string> readWord(bool wholeLine) = 0;

  // Writes a failure message to standard output.
  virtual void fail(std::string_view text) = 0;

  // Reports a failure about the file `name`; `error` is the errno of the failed call, or 0.
  // The dialogue's own texts, on standard output; an unfinished output has no message.
  virtual void failFile(FileFailure what, std::string_view name, int error);

  // Shows a fault report met while the file is read ("Denormal: Cell B7\n\r") at once.
  virtual void report(std::string_view text) {
    show(text);
    flush();
  }

  // Writes data asked for on the command line (the list of ranges) to standard output.
  virtual void print(std::string_view text);

  // Writes a warning (one line, its line feed included) to standard error, apart from
  // the dialogue and the failure messages.
  virtual void warn(std::string_view text);

  // Sends what has been shown to the screen now. The dialogue's prompts go out when a key
  // or word is read; texts shown while the file is read (the progress line, fault reports)
  // are followed by a flush so that they appear as they happen.
  virtual void flush() {}

  // Puts the terminal back as it was found. Safe to call more than once.
  virtual void restore() {}
};

// A console on the process's standard input and output with no escape sequences at all:
// the texts are written as given and keys are read one byte at a time.
class PlainConsole : public Console {
 public:
  void startDialogue() override {}
  void show(std::string_view text) override;
  int readKey() override;
  std::optional<std::string> readWord(bool wholeLine) override;
  void fail(std::string_view text) override;
  void flush() override;
};

// Reads one whitespace-delimited word from the bytes `next()` yields (-1 at their end), as
// Console::readWord describes it; shared by the consoles.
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

// The console fit for the process's standard streams. With standard input a terminal, a
// TerminalConsole: keys are read at once and without echo, and the dialogue is in colour
// when standard output is a terminal too, TERM is set and not "dumb" and NO_COLOR is unset
// or empty. Otherwise a PlainConsole.
std::unique_ptr<Console> makeStandardConsole();

}  // namespace tabrix
