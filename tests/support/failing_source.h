// A worksheet in memory whose reading fails part-way, as a failing disk or network mount
// does: the bytes come in small pieces, and after a given number of them the next read
// fails with an error instead.
#pragma once

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/files.h"

namespace tabrix::fixture {

class FailingSource : public ByteSource {
 public:
  // `failAfter[k]`: reading k (0 the first, 1 the one after a rewind) fails after that many
  // bytes; a reading not in the list, or one that reaches the end first, does not fail.
  // A rewind fails once a reading has failed. `seekable`: a rewind starts a new reading
  // at once, as on a file. Otherwise it is a pipe's: it reads the rest of the bytes first
  // and fails when that fails, as their copy is then incomplete.
  FailingSource(std::span<const uint8_t> bytes, std::vector<size_t> failAfter, bool seekable,
                int error = EIO)
      : bytes_(bytes), failAfter_(std::move(failAfter)), seekable_(seekable), errno_(error) {}

  bool rewind() override {
    if (this->error() != 0) return false;
    if (!seekable_ && reading_ < failAfter_.size() && failAfter_[reading_] < bytes_.size()) {
      setError(errno_);
      return false;
    }
    ++reading_;
    at_ = 0;
    setWindow(nullptr, nullptr);
    return true;
  }
  // Records taken again where they lie: from a source that has not failed, as they are.
  ptrdiff_t readAt(uint64_t offset, uint8_t* dst, size_t n) override {
    if (this->error() != 0) {
      errno = this->error();
      return -1;
    }
    if (offset >= bytes_.size()) return 0;
    size_t k = std::min<size_t>(n, bytes_.size() - offset);
    std::memcpy(dst, bytes_.data() + offset, k);
    return static_cast<ptrdiff_t>(k);
  }

 private:
  static constexpr size_t kPiece = 7;  // bytes per read: pieces straddle every header

  size_t refill(size_t n) override {
    size_t have = atHand();
    if (have > 0) std::memmove(window_, data(), have);
    size_t limit = bytes_.size();
    if (reading_ < failAfter_.size()) limit = std::min(limit, failAfter_[reading_]);
    while (have < n && at_ < limit && this->error() == 0) {
      size_t k = std::min({kPiece, limit - at_, sizeof window_ - have});
      std::memcpy(window_ + have, bytes_.data() + at_, k);
      at_ += k;
      have += k;
    }
    if (have < n && at_ < bytes_.size()) setError(errno_);
    setWindow(window_, window_ + have);
    return have;
  }

  std::span<const uint8_t> bytes_;
  std::vector<size_t> failAfter_;
  bool seekable_;
  int errno_;
  size_t reading_ = 0;
  size_t at_ = 0;
  uint8_t window_[2 * kMaxLook];
};

// Bytes in memory that read front to back but cannot be read again where they lie, as a
// disk that fails between the two readings of a sheet out of row order.
class UnreadableAgainSource : public MemorySource {
 public:
  using MemorySource::MemorySource;
  ptrdiff_t readAt(uint64_t, uint8_t*, size_t) override {
    errno = EIO;
    return -1;
  }
};

// A run's files: the worksheet as a FailingSource, the output kept in memory.
class FailingFileSystem : public FileSystem {
 public:
  FailingFileSystem(std::span<const uint8_t> sheet, std::vector<size_t> failAfter,
                    bool seekable)
      : sheet_(sheet), failAfter_(std::move(failAfter)), seekable_(seekable) {}
  std::unique_ptr<ByteSource> openWorksheet(const std::string&) override {
    return std::make_unique<FailingSource>(sheet_, failAfter_, seekable_);
  }
  std::unique_ptr<OutputFile> createOutput(const std::string&) override {
    return std::make_unique<Kept>(*this);
  }
  std::optional<std::string> output;  // set when the run committed its output

 private:
  struct Kept : StringOutput {
    explicit Kept(FailingFileSystem& fs) : fs_(fs) {}
    bool commit() override {
      fs_.output = text;
      return StringOutput::commit();
    }
    FailingFileSystem& fs_;
  };
  std::span<const uint8_t> sheet_;
  std::vector<size_t> failAfter_;
  bool seekable_;
};

}  // namespace tabrix::fixture
