#include "platform/files.h"

#include <sys/stat.h>

#include "platform/stdout_output.h"

namespace tabrix {

std::unique_ptr<ByteSource> DiskFileSystem::openWorksheet(const std::string& name) {
  // The descriptor's own file: a pipe stays the pipe, a file is read from its start.
  return FileSource::open(name == "-" ? "/dev/stdin" : name);
}

std::unique_ptr<OutputFile> DiskFileSystem::createOutput(const std::string& name) {
  if (name == "-") return StdoutOutput::create();
  return AtomicFileOutput::create(name);
}

bool DiskFileSystem::sameFile(const std::string& a, const std::string& b) {
  if (a == "-" || b == "-") return false;  // the standard streams are not named files
  struct stat sa, sb;
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

}  // namespace tabrix
