// tabrix: converts one worksheet file into the fixed-width text listing TABRIX.QVW.
#include <string>
#include <vector>

#include "driver/driver.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  std::unique_ptr<tabrix::Console> console = tabrix::makeStandardConsole();
  tabrix::DiskFileSystem files;
  int status = tabrix::runImport(args, *console, files);
  console->restore();
  return status;
}
