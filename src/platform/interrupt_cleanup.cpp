#include "platform/interrupt_cleanup.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>

namespace tabrix::cleanup {
namespace {

constexpr int kHandled[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};

struct Record {
  volatile sig_atomic_t haveTemp = 0;
  char tempPath[PATH_MAX] = {};
  volatile sig_atomic_t haveMode = 0;
  int modeFd = -1;
  termios mode = {};
  volatile sig_atomic_t coloured = 0;
  int colourFd = -1;
  char colourReset[16] = {};
  size_t colourResetSize = 0;
};

Record record;

void onSignal(int sig) {
  int savedErrno = errno;
  if (record.haveTemp) ::unlink(record.tempPath);
  if (record.haveMode && ::tcgetpgrp(record.modeFd) == ::getpgrp())
    ::tcsetattr(record.modeFd, TCSANOW, &record.mode);
  if (record.coloured) {
    ssize_t ignored = ::write(record.colourFd, record.colourReset, record.colourResetSize);
    (void)ignored;
  }
  // Now the default action, so that the parent sees the signal in the exit status.
  struct sigaction dfl = {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  ::sigaction(sig, &dfl, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, sig);
  ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(sig);
  errno = savedErrno;
}

}  // namespace

void installHandlers() {
  struct sigaction act = {};
  act.sa_handler = onSignal;
  sigemptyset(&act.sa_mask);
  for (int sig : kHandled) sigaddset(&act.sa_mask, sig);
  for (int sig : kHandled) {
    struct sigaction old = {};
    if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    ::sigaction(sig, &act, nullptr);
  }
  struct sigaction ign = {};
  ign.sa_handler = SIG_IGN;
  sigemptyset(&ign.sa_mask);
  ::sigaction(SIGXFSZ, &ign, nullptr);
}

bool setTempFile(const char* path) {
  size_t n = std::strlen(path);
  if (record.haveTemp || n >= sizeof record.tempPath) return false;
  SignalBlock block;
  std::memcpy(record.tempPath, path, n + 1);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  record.haveTemp = 1;
  return true;
}

void clearTempFile(const char* path) {
  SignalBlock block;
  if (record.haveTemp && std::strcmp(record.tempPath, path) == 0) record.haveTemp = 0;
}

void setTerminalMode(int fd, const termios& mode) {
  SignalBlock block;
  record.modeFd = fd;
  record.mode = mode;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  record.haveMode = 1;
}

void setColourReset(int fd, const char* text) {
  SignalBlock block;
  record.coloured = 0;
  if (!text) return;
  size_t n = std::strlen(text);
  if (n >= sizeof record.colourReset) return;
  record.colourFd = fd;
  std::memcpy(record.colourReset, text, n);
  record.colourResetSize = n;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  record.coloured = 1;
}

void clearTerminal() {
  SignalBlock block;
  record.haveMode = 0;
  record.coloured = 0;
}

SignalBlock::SignalBlock() {
  sigset_t all;
  sigemptyset(&all);
  for (int sig : kHandled) sigaddset(&all, sig);
  ::sigprocmask(SIG_BLOCK, &all, &saved_);
}

SignalBlock::~SignalBlock() { ::sigprocmask(SIG_SETMASK, &saved_, nullptr); }

}  // namespace tabrix::cleanup
