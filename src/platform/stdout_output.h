// The listing for standard output, or for a file written in place (a device, a FIFO): kept
// in an unnamed temporary file while it is made and copied out only when it is complete,
// so that a failed run puts no half listing into a pipe or a device, and a listing thrown
// away for a second reading never reaches it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/output_file.h"

namespace tabrix {

class StdoutOutput : public OutputFile {
 public:
  // The listing for the descriptor `out`, which stays open. Null when no temporary file
  // can be made (in TMPDIR, else /tmp).
  static std::unique_ptr<StdoutOutput> create(int out = 1);
  // The listing for the file `path` (a device, a FIFO), opened for writing now (a FIFO
  // waits here for its reader), never truncated or replaced, and closed at commit. Null,
  // with errno, when the file cannot be opened or no temporary file made.
  static std::unique_ptr<StdoutOutput> openInPlace(const std::string& path);
  ~StdoutOutput() override;
  StdoutOutput(const StdoutOutput&) = delete;
  StdoutOutput& operator=(const StdoutOutput&) = delete;

  void write(const char* data, size_t n) override;
  // Copies the whole listing to the output descriptor. False when a write to the temporary
  // file or to the output failed, or (for a file of its own) the closing of the output.
  bool commit() override;
  void reset() override;

 private:
  StdoutOutput(int temp, int out, bool ownsOut);
  bool flush();
  bool copyOut();
  int temp_, out_;
  bool ownsOut_;
  bool failed_ = false;
  std::vector<char> buffer_;
};

}  // namespace tabrix
