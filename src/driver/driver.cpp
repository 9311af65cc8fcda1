#include "driver/driver.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "driver/range_text.h"
#include "platform/block_reader.h"
#include "platform/fpenv.h"
#include "rows/row_image.h"
#include "worksheet/cell_index.h"
#include "worksheet/place_cell.h"
#include "worksheet/records.h"

namespace tabrix {
namespace {

// A range name comes from the file: its control bytes are never sent to the terminal.
std::string printableName(const char* name) {
  std::string out;
  for (const char* p = name; *p; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    out += (c < 0x20 || (c >= 0x7F && c <= 0x9F)) ? '?' : static_cast<char>(c);
  }
  return out;
}

void listRanges(const RangeTable& ranges, Console& console) {
  console.show("\n\rThe valid ranges are:\n\r");
  for (int i = 0; i < ranges.count; ++i) {
    const RangeEntry& e = ranges.slots[static_cast<size_t>(i)];
    std::string name = printableName(e.name);
    std::string from = columnLetters(e.startCol), to = columnLetters(e.endCol);
    char line[128];
    std::snprintf(line, sizeof line, "%c: %-16.16s %s%d..%s%d\n\r", 'A' + i, name.c_str(),
                  from.c_str(), e.startRow + 1, to.c_str(), e.endRow + 1);
    console.show(line);
  }
}


// Forwards to the run's console, except the texts shown while muted.
class MutedConsole : public Console {
 public:
  explicit MutedConsole(Console& console) : console_(console) {}
  void startDialogue() override { console_.startDialogue(); }
  void show(std::string_view text) override {
    if (!muted) console_.show(text);
  }
  int readKey() override { return console_.readKey(); }
  std::optional<std::string> readWord(bool wholeLine) override {
    return console_.readWord(wholeLine);
  }
  void fail(std::string_view text) override { console_.fail(text); }
  void warn(std::string_view text) override { console_.warn(text); }
  void flush() override {
    if (!muted) console_.flush();
  }
  void restore() override { console_.restore(); }
  bool muted = false;

 private:
  Console& console_;
};

// The second reading of a sheet whose cells are not in row order. Everything written so
// far is thrown away and the sheet is read again from its first byte: the layout records
// set the widths again, the window is fixed at the first cell record with the widths of
// that moment (as in the first reading), and every cell record leaves a key in the index
// (row, column, where the record lies). The records are then read again where they lie,
// in row order, and placed with the widths as they stand at the end of the file. The
// range choice stands; NAME records are not added to the table again. A record whose
// fault report the first reading showed does not show it again, and no report is shown
// twice: they come while the keys are made, in file order.
struct SortedRead {
  ByteSource& file;
  const std::string& name;
  Console& console;
  OutputFile& output;
  ColumnWidths& widths;
  RowImage& rows;
  CellSink& placer;

  // `shownUpTo`: the index of the last record the first reading dispatched.
  int run(const RangeEntry& chosen, size_t shownUpTo) {
    try {
      return readSorted(chosen, shownUpTo);
    } catch (const std::bad_alloc&) {
      return 255;  // no room for the keys: the output is not finished
    }
  }

  int readSorted(const RangeEntry& chosen, size_t shownUpTo) {
    if (!file.rewind()) return 255;
    output.reset();
    widths = ColumnWidths{};
    rows.resetRows();
    RangeTable readAgain;  // takes the NAME records, which are already in the table
    CellIndex cells;
    MutedConsole quiet(console);
    Sheet sheet{widths, readAgain, cells, quiet};

    bool windowSet = false;
    size_t index = 0;
    uint64_t at = 0;        // where the record being read starts
    uint64_t mustHave = 0;  // bytes the reading has seen: every header, whole records
    uint16_t type, length;
    while (readWord16(file, type)) {
      if (isCellType(type) && !windowSet) {
        windowSet = true;
        rows.setWindow(chosen);
      }
      if (!readWord16(file, length)) break;
      mustHave = at + 4;
      quiet.muted = index <= shownUpTo;
      if (isCellType(type) && type != kTypeFormula) {
        // Only a formula does more than leave its cell (it may show a fault report).
        int16_t column, row;
        if (readCellAddress(file, length, column, row)) cells.add(row, column, at);
      } else {
        cells.setRecordAt(at);
        dispatchRecord(file, type, length, sheet);
      }
      if (!cells.complete()) return 255;  // past what the index can point at
      at += 4 + uint64_t{length};
      ++index;
    }
    BlockReader records(file, mustHave);
    if (!cells.placeSorted(records, placer)) {
      int error = records.error() ? records.error() : EIO;
      console.fail("Failed to read worksheet file: " + name + ": " + std::strerror(error) +
                   "\n");
      return 1;
    }
    rows.flushLastRow();
    return output.commit() ? 0 : 255;
  }
};

}  // namespace

bool chooseRange(RangeTable& ranges, Console& console) {
  listRanges(ranges, console);
  char prompt[64];
  std::snprintf(prompt, sizeof prompt, "\n\rEnter the range to read (%c-%c)", 'A',
                'A' + ranges.count - 1);
  int index;
  do {
    console.show(prompt);
    int key = console.readKey();
    if (key < 0) {
      console.fail("\nInput ended before a range was chosen\n");
      return false;
    }
    if (key >= 'a' && key <= 'z') key = key - 'a' + 'A';
    index = key - 'A';
  } while (index < 0 || index >= ranges.count);
  ranges.chosen = index;

  if (index == 1) {
    console.show("\n\n\rEnter the range: ");
    std::optional<std::string> typed = console.readWord(false);
    if (!typed) {
      console.fail("\nInput ended before a range was typed\n");
      return false;
    }
    parseRangeText(*typed, ranges.slots[1]);
  }
  console.show("\n\rReading the file ...");
  console.flush();
  return true;
}

int runImport(const std::vector<std::string>& args, Console& console, FileSystem& files) {
  Options options;
  if (!args.empty()) options.sheet = args[0];
  return runImport(options, console, files);
}

int runImport(const Options& options, Console& console, FileSystem& files) {
  console.startDialogue();
  console.show("TABRIX, A Worksheet Import Program - by Pelandor\n\r");

  std::string name;
  if (options.sheet) {
    name = *options.sheet;
  } else {
    console.show("Enter the Lotus 123 filename\n\r");
    std::optional<std::string> typed = console.readWord(true);
    if (!typed) {
      console.fail("\nInput ended before a file name was given\n");
      return 1;
    }
    name = *typed;
  }

  maskFaultTraps();

  std::unique_ptr<ByteSource> sheetFile = files.openWorksheet(name);
  if (!sheetFile) {
    console.fail("Failed to open worksheet file: " + name + "\n");
    return 1;
  }
  std::unique_ptr<OutputFile> output = files.createOutput(options.output);
  if (!output) {
    console.fail("Failed to open output file: " + options.output + "\n");
    return 1;
  }

  ColumnWidths widths;
  RangeTable ranges;
  RowImage rows(widths, *output);
  CellPlacer placer(rows, widths);
  CellOrderCheck ordered(placer);
  Sheet sheet{widths, ranges, ordered, console};

  bool rangeChosen = false;
  size_t records = 0;  // records read before the one being dispatched
  uint16_t type, length;
  while (readWord16(*sheetFile, type)) {
    if (isCellType(type) && !rangeChosen) {
      rangeChosen = true;
      if (!chooseRange(ranges, console)) return 1;
      rows.setWindow(ranges.chosenEntry());
    }
    if (!readWord16(*sheetFile, length)) break;  // a header cut after its type
    dispatchRecord(*sheetFile, type, length, sheet);
    if (!ordered.inOrder()) {
      SortedRead again{*sheetFile, name, console, *output, widths, rows, placer};
      return again.run(ranges.chosenEntry(), records);
    }
    ++records;
  }
  rows.flushLastRow();
  return output->commit() ? 0 : 255;
}

}  // namespace tabrix
