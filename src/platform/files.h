// Files as the rest of the program sees them: a bounded byte source for the worksheet and
// an output sink whose file only appears, complete, when it is committed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace tabrix {

// A stream of bytes read front to back.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Copies up to n bytes into dst; returns how many were copied (fewer only at the end).
  virtual size_t read(uint8_t* dst, size_t n) = 0;
  // Discards up to n bytes; returns how many were discarded.
  virtual size_t skip(size_t n) = 0;
  // Starts again from the first byte, so that the worksheet can be read a second time.
  // False when that is impossible; the source is then at its end.
  virtual bool rewind() = 0;
};

// A worksheet file opened for binary reading, read through a fixed buffer.
class FileSource : public ByteSource {
 public:
  // Returns null when the file cannot be opened for reading.
  static std::unique_ptr<FileSource> open(const std::string& name);
  ~FileSource() override;
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;
  size_t read(uint8_t* dst, size_t n) override;
  size_t skip(size_t n) override;
  // A file that can seek starts again from its first byte. A pipe cannot: every byte read
  // from it is also written to an unnamed temporary file, and a rewind reads the pipe to
  // its end into that file and goes on from the file's first byte. Memory stays the same
  // whatever the size of the input.
  bool rewind() override;

 private:
  explicit FileSource(int fd);
  bool refill();
  [[gnu::noinline]] size_t readAcross(uint8_t* dst, size_t n);
  [[gnu::noinline]] size_t skipAcross(size_t n);
  int fd_;
  bool eof_ = false;
  bool seekable_ = true;
  int spill_ = -1;  // a pipe's bytes so far, or -1 when they could not be kept
  size_t begin_ = 0, end_ = 0;
  std::unique_ptr<uint8_t[]> buffer_;
};

// Bytes already in memory (tests, the fuzz target).
class MemorySource : public ByteSource {
 public:
  explicit MemorySource(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  size_t read(uint8_t* dst, size_t n) override;
  size_t skip(size_t n) override;
  bool rewind() override {
    at_ = 0;
    return true;
  }

 private:
  std::span<const uint8_t> bytes_;
  size_t at_ = 0;
};

// Where finished text goes. Errors are sticky and reported by the owner at the end.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual void write(const char* data, size_t n) = 0;
};

// The output file. Nothing is visible under the final name until commit() succeeds; an
// output destroyed without a successful commit leaves the previous file untouched.
class OutputFile : public ByteSink {
 public:
  // Writes what is buffered, closes the file and puts it in place. False when any write,
  // the flush, the close or the rename failed; the partial file is then removed.
  virtual bool commit() = 0;
  // Throws away everything written so far; writing starts again at an empty file. A
  // write error met before stays.
  virtual void reset() = 0;
};

// An output kept in memory (tests, the fuzz target).
class StringOutput : public OutputFile {
 public:
  void write(const char* data, size_t n) override { text.append(data, n); }
  bool commit() override { return committed = true; }
  void reset() override { text.clear(); }
  std::string text;
  bool committed = false;
};

// Written through a temporary file in the target's directory, renamed over the target
// by commit(). Until then the temporary file is also removed when a signal ends the
// process (see interrupt_cleanup.h).
class AtomicFileOutput : public OutputFile {
 public:
  // Returns null when the temporary file cannot be created.
  static std::unique_ptr<AtomicFileOutput> create(const std::string& path);
  ~AtomicFileOutput() override;
  void write(const char* data, size_t n) override;
  bool commit() override;
  void reset() override;

 private:
  AtomicFileOutput(int fd, std::string tempPath, std::string path, bool recorded);
  bool flush();
  void abandon();
  void forget();  // the temporary name no longer needs removing
  int fd_;
  bool failed_ = false;
  bool recorded_;  // the temporary name is in the interrupt cleanup record
  std::string tempPath_, path_;
  std::vector<char> buffer_;
};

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
