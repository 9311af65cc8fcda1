// The console on a real terminal: keys read at once and without echo, typed words echoed by
// the terminal's own line editing, the dialogue in yellow on blue, and the terminal given
// back as it was found however the run ends.
#pragma once

#include <termios.h>

#include <string>

#include "platform/console.h"

namespace tabrix {

class TerminalConsole : public Console {
 public:
  // `in` must be a terminal. With `colour`, startDialogue sets the colours and clears the
  // screen and restore() resets them; without it not one escape sequence is written.
  TerminalConsole(int in, int out, bool colour);
  ~TerminalConsole() override;
  TerminalConsole(const TerminalConsole&) = delete;
  TerminalConsole& operator=(const TerminalConsole&) = delete;

  void startDialogue() override;
  void show(std::string_view text) override;
  // The terminal's end-of-file character (normally Ctrl-D) counts as the end of input.
  int readKey() override;
  std::optional<std::string> readWord(bool wholeLine) override;
  void flush() override;
  void restore() override;

 private:
  void setMode(const termios& mode);
  int readByte();

  int in_, out_;
  bool colour_;
  bool haveSaved_ = false;  // the mode found at start could be read
  termios saved_{};     // that mode; put back after every read and at the end
  bool modeSet_ = false;  // a mode other than the saved one may be in force
  bool coloured_ = false;  // the dialogue colours are set
  bool atLineStart_ = true;  // the last byte shown ended a line
  std::string pending_;    // shown but not yet written
  const char* newline_ = "\r\n";  // what takes the cursor to the start of the next line
};

}  // namespace tabrix
