// A batch: any number of sheets converted into one output folder, several at a time, with
// a line of report for each sheet and a share of the list for each of many machines.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "driver/driver.h"

namespace tabrix {

struct BatchOptions {
  std::vector<std::string> sheets;       // named as arguments
  std::optional<std::string> filesFrom;  // a list of sheets; "-" is standard input
  bool nullSeparated = false;            // the list's names end with NUL, not a line feed
  std::string outputDir;
  bool parents = false;               // each output in its sheet's folder under outputDir
  unsigned jobs = 0;                  // sheets at a time; 0: the CPUs the process may use
  std::optional<std::string> report;  // the report's file; "-" is standard output
  unsigned shard = 1, shards = 1;     // this run takes the sheets at shard-1 modulo shards
};

// The output of `sheet` in the folder: its file name without the extension, with the
// format's own (.txt, .csv, .jsonl); with `parents` under the sheet's folder. Empty, with `problem`
// set, when the sheet's folder cannot be kept under the output folder.
std::string batchOutputName(const std::string& sheet, const std::string& outputDir,
                            OutputFormat format, bool parents, std::string& problem);

// Splits a list of sheets: one name a line (or ending with NUL); empty names are skipped.
std::vector<std::string> splitSheetList(const std::string& text, bool nullSeparated);

// Runs the batch: every sheet as a scripted run of `each` (its sheet and output set for
// the sheet), messages on standard error. Returns the exit status: 0 when every sheet was
// converted, else the highest status of a failed sheet; 128 and the signal's number when
// the run was interrupted; 1 when the list, the folder or the report cannot be opened.
int runBatch(const Options& each, const BatchOptions& batch);

}  // namespace tabrix
