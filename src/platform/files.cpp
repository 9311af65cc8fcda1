#include "platform/files.h"

namespace tabrix {

std::unique_ptr<ByteSource> DiskFileSystem::openWorksheet(const std::string& name) {
  return FileSource::open(name);
}

std::unique_ptr<OutputFile> DiskFileSystem::createOutput(const std::string& name) {
  return AtomicFileOutput::create(name);
}

}  // namespace tabrix
