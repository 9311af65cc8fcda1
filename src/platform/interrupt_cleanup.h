// What must be undone when a signal ends the process: the temporary output file is removed
// (only a named one: an output written without a name vanishes with the process by itself)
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

// The temporary file to remove. False when the path does not fit (it is then not removed
// by a signal). One file at a time: a second one is not recorded while the first is.
bool setTempFile(const char* path);
// Forgets the path if it is the one recorded.
void clearTempFile(const char* path);

// The terminal mode to put back on `fd` (only while the process is in the terminal's
// foreground process group).
void setTerminalMode(int fd, const termios& mode);
// The mode in force now, taken again after a stop.
void setActiveMode(const termios& mode);
// The colour reset to write to `fd` on the way out, and the colours to set again after a
// stop (each at most 15 bytes); null for none.
void setColours(int fd, const char* reset, const char* set);
void clearTerminal();

// Keeps the handled signals blocked for its lifetime, so that the record and the file
// system never disagree (a temporary file exists but is not recorded).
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
