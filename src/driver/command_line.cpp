#include "driver/command_line.h"

#include <getopt.h>

#include "platform/charset.h"
#include "worksheet/formats.h"

#ifndef TABRIX_VERSION
#error "TABRIX_VERSION is set by the build from the project's version"
#endif

namespace tabrix {
namespace {

// The formats' names as a usage error lists them: "listing or csv".
std::string formatNames() {
  std::string names;
  std::span<const FormatEntry> formats = outputFormats();
  for (size_t i = 0; i < formats.size(); ++i) {
    if (i > 0) names += i + 1 == formats.size() ? " or " : ", ";
    names += formats[i].name;
  }
  return names;
}

}  // namespace

std::string usageText() {
  return R"(Usage: tabrix [OPTIONS] [SHEET]
Turn a worksheet file (.WKS, .WK1) into a fixed-width text listing.

Without options tabrix asks for the sheet (when none is named) and for the range,
and writes the listing to TABRIX.QVW in the current directory.

  -r, --range RANGE      convert RANGE without asking: a letter of the range list
                         (A the whole sheet, C and on the named ranges), the name
                         of a named range (any case), or cells such as A1..H20
  -o, --output FILE      write the listing to FILE ('-': standard output)
  -l, --list             print the ranges the sheet offers and write nothing
  -e, --encoding SET     read the bytes 0x80-0xFF of the sheet's texts in the
                         character set SET (CP437, CP850, CP1252, ISO-8859-1 ...)
                         and write the listing in UTF-8
  -f, --format FORMAT    the output format: listing (the default), csv, or json
                         (JSON Lines: each cell's text, value, format and formula)
      --formulas         show each formula's text in place of its value
  -h, --help             show this help and exit
      --version          show the version and exit

A SHEET of '-' is read from standard input; it needs --range or --list, as does
--output -. With --range or --list nothing is asked and messages go to standard
error.

Exit status: 0 written, 1 a file could not be opened or read (or input ended at a
prompt), 2 usage error or unknown range, 255 the output could not be finished.
)";
}

std::string versionText() { return std::string("tabrix ") + TABRIX_VERSION + "\n"; }

CommandLine parseCommandLine(int argc, char** argv) {
  enum { kVersionOption = 256, kFormulasOption };
  static const option kLong[] = {
      {"range", required_argument, nullptr, 'r'},
      {"output", required_argument, nullptr, 'o'},
      {"list", no_argument, nullptr, 'l'},
      {"encoding", required_argument, nullptr, 'e'},
      {"format", required_argument, nullptr, 'f'},
      {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, kVersionOption},
      {"formulas", no_argument, nullptr, kFormulasOption},
      {nullptr, 0, nullptr, 0},
  };
  CommandLine line;
  auto usage = [&line](std::string problem) {
    line.action = CommandLine::Action::kUsageError;
    line.problem = std::move(problem);
    return line;
  };
  Options& o = line.options;
  bool outputGiven = false;

  // getopt keeps its place in the C library; a fresh scan starts at 0. Its own messages
  // are off: the problems are worded here.
  optind = 0;
  opterr = 0;
  int c;
  while ((c = getopt_long(argc, argv, ":r:o:le:f:h", kLong, nullptr)) != -1) {
    std::string word = optind > 0 && optind <= argc ? argv[optind - 1] : "";
    switch (c) {
      case 'r':
        o.range = optarg;
        break;
      case 'o':
        o.output = optarg;
        outputGiven = true;
        break;
      case 'l':
        o.listOnly = true;
        break;
      case 'e': {
        std::string error;
        if (!CharsetTable::load(optarg, error)) return usage(error);
        o.charset = optarg;
        break;
      }
      case 'f':
        if (const FormatEntry* entry = findFormat(optarg))
          o.format = entry->format;
        else
          return usage("unknown output format '" + std::string(optarg) + "' (" + formatNames() +
                       ")");
        break;
      case 'h':
        line.action = CommandLine::Action::kHelp;
        return line;
      case kVersionOption:
        line.action = CommandLine::Action::kVersion;
        return line;
      case kFormulasOption:
        o.formulas = true;
        break;
      case ':':
        return usage("option '" +
                     (word.rfind("--", 0) == 0 ? word.substr(0, word.find('='))
                                               : "-" + std::string(1, static_cast<char>(optopt))) +
                     "' needs an argument");
      default:
        if (optopt)
          return usage("unknown option '-" + std::string(1, static_cast<char>(optopt)) + "'");
        return usage("unknown option '" + word.substr(0, word.find('=')) + "'");
    }
  }
  if (argc - optind > 1)
    return usage("more than one worksheet: '" + std::string(argv[optind]) + "' and '" +
                 argv[optind + 1] + "'");
  if (optind < argc) o.sheet = argv[optind];

  if (outputGiven && o.output.empty()) return usage("the output's name is empty");
  if (o.listOnly && (o.range || outputGiven))
    return usage("--list writes nothing; it takes no --range or --output");
  if (line.scripted() && !o.sheet)
    return usage("no worksheet named (nothing is asked with " +
                 std::string(o.listOnly ? "--list" : "--range") + ")");
  if (!line.scripted() && o.output == "-")
    return usage("--output - needs --range: the dialogue uses standard output");
  if (!line.scripted() && o.sheet && *o.sheet == "-")
    return usage(
        "a worksheet on standard input needs --range or --list: the dialogue reads its "
        "keys there");
  return line;
}

}  // namespace tabrix
