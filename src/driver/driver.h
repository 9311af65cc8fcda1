// The run: the dialogue, the two files, the record loop and the range choice.
#pragma once

#include <string>
#include <vector>

#include "rows/range_table.h"
#include "platform/console.h"
#include "platform/files.h"

namespace tabrix {

inline constexpr const char* kOutputName = "TABRIX.QVW";

// Runs one conversion; `args` are the command-line words after the program name.
// Returns the exit status: 0 done, 1 a file could not be opened or input ended at a
// prompt, 255 the output could not be finished.
int runImport(const std::vector<std::string>& args, Console& console, FileSystem& files);

// The range dialogue: lists the ranges, takes a key and, for "User Input", a typed range.
// False when input ends first.
bool chooseRange(RangeTable& ranges, Console& console);

}  // namespace tabrix
