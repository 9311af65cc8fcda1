// The listing for standard output: kept in an unnamed temporary file while it is made and
// copied out only when it is complete, so that a failed run puts no half listing into a
// pipe, and a listing thrown away for a second reading never reaches it.
#pragma once

#include <memory>
#include <vector>

#include "platform/output_file.h"

namespace tabrix {

class StdoutOutput : public OutputFile {
 public:
  // Null when no temporary file can be made (in TMPDIR, else /tmp).
  static std::unique_ptr<StdoutOutput> create(int out = 1);
  ~StdoutOutput() override;
  StdoutOutput(const StdoutOutput&) = delete;
  StdoutOutput& operator=(const StdoutOutput&) = delete;

  void write(const char* data, size_t n) override;
  // Copies the whole listing to the output descriptor. False when a write to the temporary
  // file or to the output failed.
  bool commit() override;
  void reset() override;

 private:
  StdoutOutput(int temp, int out);
  bool flush();
  int temp_, out_;
  bool failed_ = false;
  std::vector<char> buffer_;
};

}  // namespace tabrix
