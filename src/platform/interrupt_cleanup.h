// What must be undone when a signal ends the process: the temporary output files are removed
// (only named ones: an output written without a name vanishes with the process by itself)
// and the terminal gets back its mode and colours, then the signal takes its default action.
//
// A signal handler can reach nothing the run owns, so this is the one record of the program
// kept in static storage. It holds only fixed-size data, is changed with the handled signals
// blocked, and the handler uses only async-signal-safe calls on it.
#pragma once

#include <signal.h>
#include <termios.h>

namespace tabrix::cleanup {

// Installs the handler for SIGINT, SIGTERM, SIGHUP, SIGQUIT and SIGPIPE (a signal that the
// parent set to be ignored stays ignored) and ignores SIGXFSZ, so that a file size limit
// shows up as a failed write and not as a killed process. Ctrl-Z (SIGTSTP) gives the
// terminal back while the process is stopped and takes it again when it continues.
void installHandlers();

// The number of temporary files the record holds at once: one for each run of a batch's
// workers and the batch's own report, with room to spare.
inline constexpr int kTempSlots = 256;

// A temporary file to remove. False when the path does not fit or every slot is taken (it
// is then not removed by a signal). Any thread may record and forget its own files.
bool setTempFile(const char* path);
// Forgets the path if it is recorded.
void clearTempFile(const char* path);

// Removes the temporary files recorded, puts the terminal back and ends the process by
// `sig`'s default action, as the handler does; for a thread that waits for the handled
// signals itself (a batch) instead of letting the handler take them.
[[noreturn]] void endBySignal(int sig);
// The signals the handler takes, for a thread that waits for them itself.
sigset_t handledSignals();

// The terminal mode to put back on `fd` (only while the process is in the terminal's
// foreground process group).
void setTerminalMode(int fd, const termios& mode);
// The mode in force now, taken again after a stop.
void setActiveMode(const termios& mode);
// The colour reset to write to `fd` on the way out, and the colours to set again after a
// stop (each at most 15 bytes); null for none.
void setColours(int fd, const char* reset, const char* set);
void clearTerminal();

// Keeps the handled signals blocked in the calling thread for its lifetime, so that the
// record and the file system never disagree (a temporary file exists but is not
// recorded) where the handler could look.
class SignalBlock {
 public:
  SignalBlock();
  ~SignalBlock();
  SignalBlock(const SignalBlock&) = delete;
  SignalBlock& operator=(const SignalBlock&) = delete;

 private:
  sigset_t saved_;
};

}  // namespace tabrix::cleanup
