// The output as the writer sees it: a sink for finished text, and the output file whose
// new contents only appear, complete, when it is committed.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace tabrix {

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
  size_t written_ = 0;      // bytes written to the file so far
  size_t writtenBack_ = 0;  // of those, the bytes whose writing to disk has been started
};

}  // namespace tabrix
