// tabrix: converts one worksheet file into the fixed-width text listing TABRIX.QVW.
#include <exception>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "platform/interrupt_cleanup.h"

int main(int argc, char** argv) {
  // First of all, so that no later moment leaves a temporary file or a raw terminal behind.
  tabrix::cleanup::installHandlers();
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  std::unique_ptr<tabrix::Console> console = tabrix::makeStandardConsole();
  tabrix::DiskFileSystem files;
  int status;
  try {
    status = tabrix::runImport(args, *console, files);
  } catch (const std::exception&) {  // out of memory: the output cannot be finished
    status = 255;
  }
  console->restore();
  return status;
}
