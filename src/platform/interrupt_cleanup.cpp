#include "platform/interrupt_cleanup.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>

namespace tabrix::cleanup {
namespace {

constexpr int kHandled[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};

// One temporary file's path. A thread writes only a slot it has claimed, and the handler,
// which may run in another thread at any moment, takes a path only between two equal even
// readings of `version`: a slot being written (odd) or written again meanwhile is skipped.
struct TempSlot {
  std::atomic<unsigned> version{0};  // odd while the path is being written
  std::atomic<int> state{0};         // 0 free, 1 claimed, 2 holds a path to remove
  char path[PATH_MAX] = {};
};
static_assert(std::atomic<unsigned>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "the handler reads the slots without a lock");

// Every field starts at zero, so that the record (its slots take a megabyte) lies in the
// zeroed storage the program does not carry; a descriptor is read only once its flag says
// it was set.
struct Record {
  TempSlot temps[kTempSlots];
  volatile sig_atomic_t haveMode = 0;
  int modeFd = 0;
  termios mode = {};
  termios activeMode = {};
  volatile sig_atomic_t coloured = 0;
  int colourFd = 0;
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
  ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(sig);
}

void removeTempFiles() {
  char path[PATH_MAX];
  for (TempSlot& slot : record.temps) {
    unsigned before = slot.version.load(std::memory_order_acquire);
    if ((before & 1) != 0 || slot.state.load(std::memory_order_acquire) != 2) continue;
    std::memcpy(path, slot.path, sizeof path);
    std::atomic_thread_fence(std::memory_order_acquire);
    if (slot.version.load(std::memory_order_relaxed) != before) continue;
    path[sizeof path - 1] = '\0';
    ::unlink(path);
  }
}

void onSignal(int sig) {
  int savedErrno = errno;
  removeTempFiles();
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
  if (n >= PATH_MAX) return false;
  SignalBlock block;
  for (TempSlot& slot : record.temps) {
    int expected = 0;
    if (!slot.state.compare_exchange_strong(expected, 1, std::memory_order_acq_rel)) continue;
    slot.version.fetch_add(1, std::memory_order_acq_rel);  // odd: being written
    std::memcpy(slot.path, path, n + 1);
    slot.version.fetch_add(1, std::memory_order_release);
    slot.state.store(2, std::memory_order_release);
    return true;
  }
  return false;
}

void clearTempFile(const char* path) {
  SignalBlock block;
  for (TempSlot& slot : record.temps) {
    // Only the thread that recorded a path forgets it, so the slot cannot change here.
    if (slot.state.load(std::memory_order_acquire) != 2 || std::strcmp(slot.path, path) != 0)
      continue;
    slot.state.store(1, std::memory_order_release);
    slot.version.fetch_add(2, std::memory_order_release);
    slot.state.store(0, std::memory_order_release);
    return;
  }
}

void endBySignal(int sig) {
  SignalBlock block;
  removeTempFiles();
  putTerminalBack();
  for (;;) raiseByDefault(sig);
}

sigset_t handledSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : kHandled) sigaddset(&set, s);
  return set;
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
  ::pthread_sigmask(SIG_BLOCK, &all, &saved_);
}

SignalBlock::~SignalBlock() { ::pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }

}  // namespace tabrix::cleanup
