#include "driver/driver.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "driver/range_choice.h"
#include "driver/range_text.h"
#include "platform/block_reader.h"
#include "platform/fpenv.h"
#include "rows/csv_writer.h"
#include "rows/row_image.h"
#include "worksheet/csv_cells.h"
#include "worksheet/cell_index.h"
#include "worksheet/formula.h"
#include "worksheet/place_cell.h"
#include "worksheet/records.h"

namespace tabrix {
namespace {

// A range name comes from the file: its control bytes are never sent to the terminal.
void listRanges(const RangeTable& ranges, Console& console, const CharsetTable* charset) {
  console.show("\n\rThe valid ranges are:\n\r");
  for (int i = 0; i < ranges.count; ++i) console.show(rangeLine(ranges, i, charset) + "\n\r");
}

// The output of a run that only lists the ranges: nothing is created, nothing kept.
class DiscardOutput : public OutputFile {
 public:
  void write(const char*, size_t) override {}
  bool commit() override { return true; }
  void reset() override {}
};

// A failed read ends the bytes as the end of the file does; here the two part. True, with
// the failure shown, when the reading of `file` ended by an error.
void showReadError(int error, const std::string& name, Console& console) {
  console.fail("Failed to read worksheet file: " + name + ": " + std::strerror(error) + "\n");
}

bool reportReadError(const ByteSource& file, const std::string& name, Console& console) {
  if (file.error() == 0) return false;
  showReadError(file.error(), name, console);
  return true;
}

// The end of a reading: the output is put in place unless the worksheet could not be read
// to its end. Returns the run's exit status.
int finishReading(const ByteSource& file, const std::string& name, Console& console,
                  OutputFile& output) {
  if (reportReadError(file, name, console)) return 1;
  return output.commit() ? 0 : 255;
}

// A file that does not begin with a beginning-of-file record of this format (version
// 0x0404 to 0x0406) is still read by the format's rules, but one line on standard error
// says what it seems to be. Only looks at the first record's header and version: nothing
// is consumed, so the record loop reads exactly what it reads without this look.
void warnIfNotThisFormat(ByteSource& file, const std::string& name, Console& console) {
  size_t have = file.look(6);
  if (file.error() != 0) return;  // the read error is reported instead
  const uint8_t* b = file.data();
  auto word = [b](size_t at) { return static_cast<unsigned>(b[at] | b[at + 1] << 8); };
  bool bof = have >= 6 && word(0) == kTypeBof && word(2) >= 2;
  unsigned version = bof ? word(4) : 0;
  if (bof && version >= 0x0404 && version <= 0x0406) return;
  char what[128];
  if (!bof)
    std::snprintf(what, sizeof what, "not a .WKS/.WK1 worksheet (no beginning-of-file record)");
  else if (version >= 0x1000)
    std::snprintf(what, sizeof what,
                  "a worksheet of a later release (BOF version 0x%04X), which this format "
                  "does not describe",
                  version);
  else
    std::snprintf(what, sizeof what, "not a .WKS/.WK1 worksheet (BOF version 0x%04X)", version);
  console.flush();  // the dialogue so far comes first
  console.warn(name + ": " + what + "; its records are read as far as they fit this format\n");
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
  void failFile(FileFailure what, std::string_view name, int error) override {
    console_.failFile(what, name, error);
  }
  void report(std::string_view text) override {
    if (!muted) console_.report(text);
  }
  void print(std::string_view text) override { console_.print(text); }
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
    if (!file.rewind()) return reportReadError(file, name, console) ? 1 : 255;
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
    for (;;) {
      if (windowSet && !takeKeys(cells, index, at, mustHave)) return 255;
      if (!readWord16(file, type)) break;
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
        if (readCellAddress(file, length, column, row))
          cells.addRecord(row, column, at, at + 4 + length);
      } else {
        cells.setRecordAt(at, at + 4 + uint64_t{length});
        dispatchRecord(file, type, length, sheet);
      }
      if (!cells.complete()) return 255;  // past what the index can point at
      at += 4 + uint64_t{length};
      ++index;
    }
    if (reportReadError(file, name, console)) return 1;  // the keys are not all there
    BlockReader records(file, mustHave);
    if (!cells.placeSorted(records, placer)) {
      showReadError(records.error() ? records.error() : EIO, name, console);
      return 1;
    }
    rows.flushLastRow();
    return finishReading(file, name, console, output);
  }

  // Takes the keys of the cell records that lie whole in the bytes at hand, up to the
  // first record that needs more than its address: one of another type, one cut short, a
  // formula whose value the screen would report or may zero by a fault. Each of those
  // would only leave its key in the record loop too. False once the index cannot hold a
  // record's offset.
  bool takeKeys(CellIndex& cells, size_t& index, uint64_t& at, uint64_t& mustHave) {
    constexpr size_t kFormulaFields = 13;  // format, column, row, value
    size_t have = file.look(ByteSource::kMaxLook);
    const uint8_t* bytes = file.data();
    size_t pos = 0;
    while (have - pos >= 4 + kFormulaFields) {
      // A column of a sheet stored column by column, the cheap way.
      size_t taken;
      if (size_t kept = cells.continueSpan(bytes + pos, have - pos, at, taken, mustHave)) {
        mustHave += 4;
        at += taken;
        pos += taken;
        index += kept;
        continue;
      }
      const uint8_t* r = bytes + pos;
      uint16_t type = static_cast<uint16_t>(r[0] | r[1] << 8);
      size_t length = static_cast<size_t>(r[2] | r[3] << 8);
      if (!isCellType(type) || length < 5 || 4 + length > have - pos) break;
      // A formula whose value the screen turns into +0; one stored as +0 is read again
      // as it is and needs no mark (nor breaks a span of its column).
      bool zero = false;
      if (type == kTypeFormula) {
        ScreenedValue value = screenedValue(r + 4, length);
        if (value == ScreenedValue::kUnknown) break;
        zero = value == ScreenedValue::kZero;
      }
      auto column = static_cast<int16_t>(r[5] | r[6] << 8);
      auto row = static_cast<int16_t>(r[7] | r[8] << 8);
      if (column >= 0 && column < ColumnWidths::kColumns && row >= 0) {
        cells.addRecord(row, column, at, at + 4 + length, zero);
        if (!cells.complete()) return false;
      }
      mustHave = at + 4;
      at += 4 + length;
      pos += 4 + length;
      ++index;
    }
    file.consume(pos);
    return true;
  }
};

// Bytes that go nowhere: a CSV run renders its numbers in a row image of its own, which
// never writes a row.
class DiscardSink : public ByteSink {
 public:
  void write(const char*, size_t) override {}
};

// The output of a CSV run as the sorted reading sees it: the records are completed just
// before the file is committed.
class CsvOutput : public OutputFile {
 public:
  CsvOutput(OutputFile& output, CsvWriter& writer) : output_(output), writer_(writer) {}
  void write(const char* data, size_t n) override { output_.write(data, n); }
  bool commit() override {
    writer_.finish();
    return output_.commit();
  }
  void reset() override { output_.reset(); }

 private:
  OutputFile& output_;
  CsvWriter& writer_;
};

// The second reading of a CSV run: the sheet is read again from its first byte, the
// layout records set the widths again, and every cell of the range becomes a field. The
// first reading showed every fault report, so none is shown again. A sheet whose cells
// are not in row order takes the sorted reading, with the fields in place of the rows.
int writeCsvRecords(ByteSource& file, const std::string& name, Console& console, OutputFile& output,
                    ByteSink& lines, const CsvBounds& bounds, const RangeEntry& chosen,
                    size_t records) {
  ColumnWidths widths;
  DiscardSink discard;
  RowImage scratch(widths, discard);
  CsvWriter writer(lines);
  bounds.shape(writer);
  CsvCellSink cells(writer, widths, scratch, chosen);
  if (!bounds.inOrder()) {
    CsvOutput completed(output, writer);
    SortedRead again{file, name, console, completed, widths, scratch, cells};
    return again.run(chosen, records);
  }
  if (!file.rewind()) return reportReadError(file, name, console) ? 1 : 255;
  RangeTable readAgain;
  MutedConsole quiet(console);
  quiet.muted = true;
  Sheet sheet{widths, readAgain, cells, quiet};
  uint16_t type, length;
  while (readWord16(file, type) && readWord16(file, length))
    dispatchRecord(file, type, length, sheet);
  writer.finish();
  return finishReading(file, name, console, output);
}

// A CSV run. The first reading is the listing's record loop with the range dialogue at
// the first cell, but it only finds where the range's cells lie; the second one writes.
int convertToCsv(ByteSource& file, const std::string& name, Console& console, OutputFile& output,
                 ByteSink& lines, RangeChoice& choice) {
  ColumnWidths widths;
  RangeTable ranges;
  CsvBounds bounds;
  Sheet sheet{widths, ranges, bounds, console};
  bool rangeChosen = false;
  size_t records = 0;
  uint16_t type, length;
  while (readWord16(file, type)) {
    if (isCellType(type) && !rangeChosen) {
      rangeChosen = true;
      if (int status = choice.choose(ranges); status >= 0) return status;
      bounds.setRange(ranges.chosenEntry());
    }
    if (!readWord16(file, length)) break;
    dispatchRecord(file, type, length, sheet);
    ++records;
  }
  // A sheet without any cell record: a range given is looked for among the ranges it
  // named, and the list is printed now.
  if (!rangeChosen)
    if (int status = choice.atEnd(ranges); status >= 0) return status;
  if (bounds.cells() == 0) return finishReading(file, name, console, output);  // no record
  return writeCsvRecords(file, name, console, output, lines, bounds, ranges.chosenEntry(), records);
}

}  // namespace

bool chooseRange(RangeTable& ranges, Console& console, const CharsetTable* charset) {
  listRanges(ranges, console, charset);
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

  std::unique_ptr<CharsetTable> charset;
  if (!options.charset.empty()) {
    std::string error;
    charset = CharsetTable::load(options.charset, error);
    if (!charset) {
      console.fail(error + "\n");
      return 2;
    }
  }
  std::unique_ptr<RangeChoice> choice =
      makeRangeChoice(options.range, options.listOnly, name == "-" ? "standard input" : name,
                      console, charset.get());

  errno = 0;  // a failed open below leaves its reason, or none
  std::unique_ptr<ByteSource> sheetFile = files.openWorksheet(name);
  if (!sheetFile) {
    console.failFile(FileFailure::kOpenWorksheet, name, errno);
    return 1;
  }
  if (options.output != kOutputName && files.sameFile(name, options.output)) {
    console.failFile(FileFailure::kOutputIsWorksheet, options.output, 0);
    return 2;
  }
  std::unique_ptr<OutputFile> output;
  if (options.listOnly) {
    output = std::make_unique<DiscardOutput>();
  } else {
    errno = 0;
    output = files.createOutput(options.output);
    if (!output) {
      console.failFile(FileFailure::kCreateOutput, options.output, errno);
      return 1;
    }
  }
  // With a character set, finished lines pass through the transcoding on their way out.
  std::optional<Utf8Sink> utf8;
  if (charset) utf8.emplace(*charset, *output);
  ByteSink& lines = utf8 ? static_cast<ByteSink&>(*utf8) : *output;
  auto finished = [&](int status) {
    if (status == 255) console.failFile(FileFailure::kFinishOutput, options.output, 0);
    return status;
  };
  warnIfNotThisFormat(*sheetFile, name, console);
  if (options.format == OutputFormat::kCsv)
    return finished(convertToCsv(*sheetFile, name, console, *output, lines, *choice));

  ColumnWidths widths;
  RangeTable ranges;
  RowImage rows(widths, lines);
  CellPlacer placer(rows, widths);
  CellOrderCheck ordered(placer);
  Sheet sheet{widths, ranges, ordered, console};

  bool rangeChosen = false;
  size_t records = 0;  // records read before the one being dispatched
  uint16_t type, length;
  while (int words = readRecordHeader(*sheetFile, type, length)) {
    if (isCellType(type) && !rangeChosen) {
      rangeChosen = true;
      if (int status = choice->choose(ranges); status >= 0) return status;
      rows.setWindow(ranges.chosenEntry());
    }
    if (words < 2) break;  // a header cut after its type
    dispatchRecord(*sheetFile, type, length, sheet);
    if (!ordered.inOrder()) {
      SortedRead again{*sheetFile, name, console, *output, widths, rows, placer};
      return finished(again.run(ranges.chosenEntry(), records));
    }
    ++records;
  }
  // A sheet without any cell record: a range given is looked for among the ranges it
  // named, and the list is printed now.
  if (!rangeChosen)
    if (int status = choice->atEnd(ranges); status >= 0) return status;
  rows.flushLastRow();
  return finished(finishReading(*sheetFile, name, console, *output));
}

}  // namespace tabrix
