// The files a run opens: the worksheet (byte_source.h) and the output (output_file.h).
#pragma once

#include <memory>
#include <string>

#include "platform/byte_source.h"
#include "platform/output_file.h"

namespace tabrix {

// The files a run opens, so that a run can be driven on memory alone.
class FileSystem {
 public:
  virtual ~FileSystem() = default;
  virtual std::unique_ptr<ByteSource> openWorksheet(const std::string& name) = 0;
  virtual std::unique_ptr<OutputFile> createOutput(const std::string& name) = 0;
  // True when both names lead to one existing file.
  virtual bool sameFile(const std::string&, const std::string&) { return false; }
};

// The real files, relative to the current directory. The name "-" stands for standard
// input as the worksheet and for standard output as the output.
class DiskFileSystem : public FileSystem {
 public:
  std::unique_ptr<ByteSource> openWorksheet(const std::string& name) override;
  std::unique_ptr<OutputFile> createOutput(const std::string& name) override;
  bool sameFile(const std::string& a, const std::string& b) override;
};

}  // namespace tabrix
