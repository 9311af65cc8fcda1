// The worksheet as the reader sees it: a bounded stream of bytes read front to back,
// from a file (a pipe's bytes kept for a second reading) or from memory.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>

namespace tabrix {

// A stream of bytes read front to back. The bytes at hand lie in a window that the reads
// below take from without a call; a subclass only refills the window when it runs dry.
class ByteSource {
 public:
  // The most bytes that look() brings together at once: a record header or the kept part
  // of a record's data.
  static constexpr size_t kMaxLook = 512;

  virtual ~ByteSource() = default;

  // Brings up to n bytes (n <= kMaxLook) together at data() and returns how many lie
  // there, n or more, fewer only at the end of the bytes. Nothing is consumed.
  size_t look(size_t n) {
    size_t have = atHand();
    return have >= n ? have : refill(n);
  }
  // The bytes at hand; valid until the next look, read, skip or rewind.
  const uint8_t* data() const { return next_; }
  // Consumes n bytes of those at hand (at most what look() returned).
  void consume(size_t n) { next_ += n; }

  // Copies up to n bytes into dst; returns how many were copied (fewer only at the end).
  size_t read(uint8_t* dst, size_t n) {
    if (n <= atHand() && n > 0) {
      std::memcpy(dst, next_, n);
      next_ += n;
      return n;
    }
    return readAcross(dst, n);
  }
  // Discards up to n bytes; returns how many were discarded.
  size_t skip(size_t n) {
    if (n <= atHand()) {
      next_ += n;
      return n;
    }
    return skipAcross(n);
  }
  // Starts again from the first byte, so that the worksheet can be read a second time.
  // False when that is impossible; the source is then at its end.
  virtual bool rewind() = 0;

  // The system's error number of a read that failed, or 0. A failed read ends the bytes
  // as their end does; this tells the two apart. It stays set, and a source that has
  // failed cannot be rewound.
  int error() const { return error_; }

 protected:
  // Keeps the bytes at hand and adds more after them until at least n (n <= kMaxLook)
  // lie together or the bytes end; returns how many are at hand then.
  virtual size_t refill(size_t n) = 0;
  size_t atHand() const { return static_cast<size_t>(end_ - next_); }
  void setWindow(const uint8_t* begin, const uint8_t* end) {
    next_ = begin;
    end_ = end;
  }
  void setError(int error) { error_ = error; }

 private:
  size_t readAcross(uint8_t* dst, size_t n);
  size_t skipAcross(size_t n);
  const uint8_t* next_ = nullptr;
  const uint8_t* end_ = nullptr;
  int error_ = 0;

 public:
  // Copies up to n bytes from `offset` (counted from the first byte) into dst without
  // moving the stream, for a reading that takes records where they lie. Returns how many
  // were copied, fewer only where the bytes end; -1 when they cannot be read, with errno
  // telling why. A source that cannot be read at an offset returns -1 (ESPIPE); a pipe
  // can be once rewind() has kept its bytes.
  virtual ptrdiff_t readAt(uint64_t offset, uint8_t* dst, size_t n);
};

// A worksheet file opened for binary reading, read through a fixed buffer.
class FileSource : public ByteSource {
 public:
  // Returns null when the file cannot be opened for reading, or when it is neither a
  // regular file nor a pipe or character device (a directory, for one, opens but gives
  // no bytes); errno then tells why.
  static std::unique_ptr<FileSource> open(const std::string& name);
  ~FileSource() override;
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;
  // A file that can seek starts again from its first byte. A pipe cannot: every byte read
  // from it is also written to an unnamed temporary file, and a rewind reads the pipe to
  // its end into that file and goes on from the file's first byte. Memory stays the same
  // whatever the size of the input. A read error, before or while the pipe is read to its
  // end, makes the rewind fail.
  bool rewind() override;
  // The descriptor the file is read from.
  int descriptor() const { return fd_; }

 private:
  explicit FileSource(int fd);
  size_t refill(size_t n) override;
  // Reads once into the buffer from `at` on; the count read, 0 at the end or on an error
  // (which error() then holds).
  size_t readMore(size_t at);
  int fd_;
  bool eof_ = false;
  bool seekable_ = true;
  int spill_ = -1;  // a pipe's bytes so far, or -1 when they could not be kept
  std::unique_ptr<uint8_t[]> buffer_;

 public:
  ptrdiff_t readAt(uint64_t offset, uint8_t* dst, size_t n) override;
};

// Bytes already in memory (tests, the fuzz target).
class MemorySource : public ByteSource {
 public:
  explicit MemorySource(std::span<const uint8_t> bytes) : bytes_(bytes) { rewind(); }
  bool rewind() override {
    setWindow(bytes_.data(), bytes_.data() + bytes_.size());
    return true;
  }

 private:
  size_t refill(size_t) override { return atHand(); }  // all of it is at hand
  std::span<const uint8_t> bytes_;

 public:
  ptrdiff_t readAt(uint64_t offset, uint8_t* dst, size_t n) override {
    if (offset >= bytes_.size()) return 0;
    size_t k = static_cast<size_t>(std::min<uint64_t>(n, bytes_.size() - offset));
    if (k > 0) std::memcpy(dst, bytes_.data() + offset, k);
    return static_cast<ptrdiff_t>(k);
  }
};

}  // namespace tabrix
