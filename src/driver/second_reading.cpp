#include "driver/second_reading.h"

#include <cerrno>
#include <cstring>
#include <new>

#include "platform/block_reader.h"
#include "worksheet/cell_index.h"
#include "worksheet/formula.h"
#include "worksheet/record_loop.h"
#include "worksheet/records.h"

namespace tabrix {
namespace {

struct SortedReading : RecordReading {
  Run& run;
  size_t shownUpTo;
  RangeTable readAgain;  // takes the NAME records, which are already in the table
  CellIndex cells;
  MutedReporter quiet{run.reporter};
  RecordTargets targets{run.widths, readAgain, cells, quiet};
  bool begun = false;
  size_t index = 0;
  uint64_t at = 0;        // where the record being read starts
  uint64_t mustHave = 0;  // bytes the reading has seen: every header, whole records
  bool full = false;      // past what the index can point at

  SortedReading(Run& r, size_t shown) : run(r), shownUpTo(shown) {}

  bool ahead(ByteSource& file) {
    if (begun && !takeKeys(file)) return !(full = true);
    return true;
  }
  bool atType(uint16_t type) {
    if (isCellType(type) && !begun) {
      begun = true;
      run.sink->begin(run.ranges.chosenEntry());
    }
    return true;
  }
  bool atRecord(ByteSource& file, RecordHeader header) {
    mustHave = at + layout::kHeaderSize;
    quiet.muted = index <= shownUpTo;
    uint64_t end = at + layout::kHeaderSize + header.length;
    if (isCellType(header.type) && header.type != kTypeFormula) {
      // Only a formula does more than leave its cell (it may show a fault report).
      int16_t column, row;
      if (readCellAddress(file, header.length, column, row)) cells.addRecord(row, column, at, end);
    } else {
      cells.setRecordAt(at, end);
      dispatchRecord(file, header.type, header.length, targets);
    }
    if (!cells.complete()) return !(full = true);
    at = end;
    ++index;
    return true;
  }

  // Takes the keys of the cell records that lie whole in the bytes at hand, up to the
  // first record that needs more than its address: one of another type, one cut short, a
  // formula whose value the screen would report or may zero by a fault. Each of those
  // would only leave its key in the record loop too. False once the index cannot hold a
  // record's offset.
  bool takeKeys(ByteSource& file) {
    size_t have = file.look(ByteSource::kMaxLook);
    const uint8_t* bytes = file.data();
    size_t pos = 0;
    while (have - pos >= layout::kHeaderSize + layout::kNumberEnd) {
      // A column of a sheet stored column by column, the cheap way.
      size_t taken;
      if (size_t kept = cells.continueSpan(bytes + pos, have - pos, at, taken, mustHave)) {
        mustHave += layout::kHeaderSize;
        at += taken;
        pos += taken;
        index += kept;
        continue;
      }
      const uint8_t* r = bytes + pos;
      RecordHeader header = headerAt(r);
      size_t size = layout::kHeaderSize + header.length;
      if (!isCellType(header.type) || header.length < layout::kAddressEnd || size > have - pos)
        break;
      std::span<const uint8_t> data{r + layout::kHeaderSize, header.length};
      // A formula whose value the screen turns into +0; one stored as +0 is read again
      // as it is and needs no mark (nor breaks a span of its column).
      bool zero = false;
      if (header.type == kTypeFormula) {
        ScreenedValue value = screenedValue(data.data(), data.size());
        if (value == ScreenedValue::kUnknown) break;
        zero = value == ScreenedValue::kZero;
      }
      int16_t column = get2s(data, layout::kColumnAt);
      int16_t row = get2s(data, layout::kRowAt);
      if (column >= 0 && column < ColumnWidths::kColumns && row >= 0) {
        cells.addRecord(row, column, at, at + size, zero);
        if (!cells.complete()) return false;
      }
      mustHave = at + layout::kHeaderSize;
      at += size;
      pos += size;
      ++index;
    }
    file.consume(pos);
    return true;
  }

  int read() {
    ByteSource& file = *run.sheet;
    if (!file.rewind()) return run.reportReadError() ? 1 : 255;
    run.output->reset();
    run.widths = ColumnWidths{};
    run.sink->restart();
    if (run.formulas) run.formulas->restart();
    readRecords(file, *this);
    if (full) return 255;
    if (run.reportReadError()) return 1;  // the keys are not all there
    if (run.options.counts) run.options.counts->cells = cells.size();
    BlockReader records(file, mustHave);
    if (!cells.placeSorted(records, *run.cells)) {
      int error = records.error() ? records.error() : EIO;
      run.reporter.fail("Failed to read worksheet file: " + run.name + ": " +
                        std::strerror(error) + "\n");
      return 1;
    }
    run.sink->finish();
    return run.finishReading();
  }
};

}  // namespace

int readSorted(Run& run, size_t shownUpTo) {
  try {
    SortedReading again(run, shownUpTo);
    return again.read();
  } catch (const std::bad_alloc&) {
    return 255;  // no room for the keys: the output is not finished
  }
}

}  // namespace tabrix
