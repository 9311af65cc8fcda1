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
  termios activeMode = {};
  volatile sig_atomic_t coloured = 0;
  int colourFd = -1;
  char colourReset[16] = {};
  size_t colourResetSize = 0;
  char colourSet[16] = {};
  size_t colourSetSize = 0;
};

// The one piece of static state in the program: a signal handler can reach nothing else.
Record record;

void onSignal(int sig);
void onStop(int sig);

void setHandler(int sig, void (*handler)(int)) {
  struct sigaction act = {};
  act.sa_handler = handler;
  sigemptyset(&act.sa_mask);
  if (handler != SIG_DFL)
    for (int s : kHandled) sigaddset(&act.sa_mask, s);
  ::sigaction(sig, &act, nullptr);
}

bool inForeground() { return ::tcgetpgrp(record.modeFd) == ::getpgrp(); }

void putTerminalBack() {
  if (record.haveMode && inForeground()) ::tcsetattr(record.modeFd, TCSANOW, &record.mode);
  if (record.coloured) {
    ssize_t ignored = ::write(record.colourFd, record.colourReset, record.colourResetSize);
    (void)ignored;
  }
}

// Takes the signal's default action: the process ends (or stops) by it, so that the parent
// sees the signal in the wait status.
void raiseByDefault(int sig) {
  setHandler(sig, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, sig);
  ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(sig);
}

void onSignal(int sig) {
  int savedErrno = errno;
  if (record.haveTemp) ::unlink(record.tempPath);
  putTerminalBack();
  raiseByDefault(sig);
  errno = savedErrno;
}

void onStop(int sig) {
  int savedErrno = errno;
  putTerminalBack();
  raiseByDefault(sig);
  // Continued: the run's mode and colours again.
  setHandler(sig, onStop);
  if (record.haveMode && inForeground())
    ::tcsetattr(record.modeFd, TCSANOW, &record.activeMode);
  if (record.coloured) {
    ssize_t ignored = ::write(record.colourFd, record.colourSet, record.colourSetSize);
    (void)ignored;
  }
  errno = savedErrno;
}

bool ignored(int sig) {
  struct sigaction old = {};
  return ::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN;
}

}  // namespace

void installHandlers() {
  for (int sig : kHandled)
    if (!ignored(sig)) setHandler(sig, onSignal);
  if (!ignored(SIGTSTP)) setHandler(SIGTSTP, onStop);
  setHandler(SIGXFSZ, SIG_IGN);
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
  record.activeMode = mode;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  record.haveMode = 1;
}

void setActiveMode(const termios& mode) {
  SignalBlock block;
  record.activeMode = mode;
}

void setColours(int fd, const char* reset, const char* set) {
  SignalBlock block;
  record.coloured = 0;
  if (!reset || !set) return;
  size_t n = std::strlen(reset), m = std::strlen(set);
  if (n >= sizeof record.colourReset || m >= sizeof record.colourSet) return;
  record.colourFd = fd;
  std::memcpy(record.colourReset, reset, n);
  record.colourResetSize = n;
  std::memcpy(record.colourSet, set, m);
  record.colourSetSize = m;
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
  sigaddset(&all, SIGTSTP);
  ::sigprocmask(SIG_BLOCK, &all, &saved_);
}

SignalBlock::~SignalBlock() { ::sigprocmask(SIG_SETMASK, &saved_, nullptr); }

}  // namespace tabrix::cleanup
