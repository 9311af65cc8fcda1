// The console of a run driven from the command line: nothing is asked and nothing of the
// dialogue is shown (no banner, no range list, no progress line). Failures, fault reports
// and warnings go to standard error, each a line starting "tabrix: ", so that standard
// output carries nothing but what was asked for.
#pragma once

#include <cstdio>
#include <string>

#include "platform/console.h"

namespace tabrix {

class ScriptConsole : public Console {
 public:
  // `sheet` names the worksheet in the messages; `err` and `out` stand for standard error
  // and standard output.
  explicit ScriptConsole(std::string sheet, std::FILE* err = stderr, std::FILE* out = stdout)
      : sheet_(std::move(sheet)), err_(err), out_(out) {}

  void startDialogue() override {}
  void show(std::string_view) override {}
  int readKey() override { return -1; }
  std::optional<std::string> readWord(bool) override { return std::nullopt; }
  // "tabrix: " and the text, without its leading line breaks.
  void fail(std::string_view text) override;
  void failFile(FileFailure what, std::string_view name, int error) override;
  // "tabrix: SHEET: " and the report, as one line.
  void report(std::string_view text) override;
  void print(std::string_view text) override;
  void warn(std::string_view text) override;
  void flush() override;

 private:
  void line(std::string_view text);
  std::string sheet_;
  std::FILE* err_;
  std::FILE* out_;
};

}  // namespace tabrix
