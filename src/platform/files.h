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
};

// The real files, relative to the current directory.
class DiskFileSystem : public FileSystem {
 public:
  std::unique_ptr<ByteSource> openWorksheet(const std::string& name) override;
  std::unique_ptr<OutputFile> createOutput(const std::string& name) override;
};

}  // namespace tabrix
