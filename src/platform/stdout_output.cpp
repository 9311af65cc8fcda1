#include "platform/stdout_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace tabrix {
namespace {
constexpr size_t kBuffer = 1 << 16;

int makeTempFile() {
  const char* dir = std::getenv("TMPDIR");
  std::string folder = dir && *dir ? dir : "/tmp";
  int fd;
#ifdef O_TMPFILE
  fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
#endif
  std::string path = folder + "/tabrix-output-XXXXXX";
  fd = ::mkostemp(path.data(), O_CLOEXEC);
  if (fd >= 0) ::unlink(path.c_str());
  return fd;
}

bool writeAll(int fd, const char* p, size_t n) {
  while (n > 0) {
    ssize_t k = ::write(fd, p, n);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) return false;
    p += k;
    n -= static_cast<size_t>(k);
  }
  return true;
}

}  // namespace

std::unique_ptr<StdoutOutput> StdoutOutput::create(int out) {
  int temp = makeTempFile();
  if (temp < 0) return nullptr;
  return std::unique_ptr<StdoutOutput>(new StdoutOutput(temp, out));
}

StdoutOutput::StdoutOutput(int temp, int out) : temp_(temp), out_(out) { buffer_.reserve(kBuffer); }

StdoutOutput::~StdoutOutput() {
  if (temp_ >= 0) ::close(temp_);
}

bool StdoutOutput::flush() {
  if (!failed_ && !buffer_.empty() && !writeAll(temp_, buffer_.data(), buffer_.size()))
    failed_ = true;
  buffer_.clear();
  return !failed_;
}

void StdoutOutput::write(const char* data, size_t n) {
  if (failed_) return;
  if (buffer_.size() + n > kBuffer && !flush()) return;
  if (n >= kBuffer) {
    if (!writeAll(temp_, data, n)) failed_ = true;
    return;
  }
  buffer_.insert(buffer_.end(), data, data + n);
}

void StdoutOutput::reset() {
  buffer_.clear();
  if (failed_) return;
  if (::ftruncate(temp_, 0) != 0 || ::lseek(temp_, 0, SEEK_SET) != 0) failed_ = true;
}

bool StdoutOutput::commit() {
  if (!flush() || ::lseek(temp_, 0, SEEK_SET) != 0) return false;
  std::vector<char> chunk(kBuffer);
  for (;;) {
    ssize_t got = ::read(temp_, chunk.data(), chunk.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) break;
    if (!writeAll(out_, chunk.data(), static_cast<size_t>(got))) return false;
  }
  ::close(temp_);
  temp_ = -1;
  return true;
}

}  // namespace tabrix
