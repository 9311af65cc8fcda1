// The run: the dialogue, the two files, the record loop and the range choice.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "rows/range_table.h"
#include "platform/charset.h"
#include "platform/console.h"
#include "platform/files.h"

namespace tabrix {

inline constexpr const char* kOutputName = "TABRIX.QVW";

enum class OutputFormat { kListing, kCsv };

// What one run is asked to do. The command line fills it; a run with nothing but a sheet
// name (or nothing at all) is the dialogue.
struct Options {
  std::optional<std::string> sheet;  // the worksheet; "-" is standard input; none: asked for
  std::optional<std::string> range;  // the range, chosen without the dialogue
  std::string output = kOutputName;  // "-" is standard output
  bool listOnly = false;             // list the ranges the sheet offers, write nothing
  std::string charset;               // the sheet's 8-bit text; empty: bytes as stored
  OutputFormat format = OutputFormat::kListing;
};

// Runs one conversion. Returns the exit status: 0 done, 1 a file could not be opened, the
// worksheet could not be read (or read again) or input ended at a prompt, 2 the range given
// or the output named cannot be used, 255 the output could not be finished. With a range
// given or only the list asked for, nothing is asked: `console` is then the scripted face
// (platform/script_console.h).
int runImport(const Options& options, Console& console, FileSystem& files);
// The dialogue run: `args` are the command-line words after the program name, the first
// of them the worksheet's name.
int runImport(const std::vector<std::string>& args, Console& console, FileSystem& files);

// The range dialogue: lists the ranges, takes a key and, for "User Input", a typed range.
// False when input ends first.
// With a character set, the names' bytes from 0x80 on are shown in UTF-8.
bool chooseRange(RangeTable& ranges, Console& console, const CharsetTable* charset = nullptr);

}  // namespace tabrix
