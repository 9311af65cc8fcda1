// The second reading of a sheet whose cells are not in row order, kept lean: while the
// records are read again front to back, CellIndex keeps no cell but one 64-bit key per
// cell record,
//
//   bits 63..48  row (0..32767; bit 63 stays clear)
//   bits 47..40  column (0..255)
//   bits 39..1   offset of the record's first byte in the file (below 512 GiB)
//   bit  0       a formula whose value the fault screen left as 0
//
// Ordered keys put the cells in row order and, as offsets grow in file order, the records
// of one cell in file order: no stable sort is needed. The keys are not sorted as a whole:
// runs that are already in order (one column of a sheet stored column by column) stay as
// they are and are merged as the records are placed, a row at a time where that is cheap.
// Each record is then read again where it lies.
//
// A run of records that lie one after the other in the file, all of one column with rows
// that do not go down (a column of a sheet stored column by column), keeps no key at all:
// only where it starts and ends, its first and last row, its column and how many records
// it holds (a span). Placed, its records are walked in sequence, each header giving where
// the next one starts and checked against the span, so that each record is placed at the
// row and column it holds itself; one read again since its header was checked is checked
// again. A short run keeps its keys as any other cell records do. A formula is screened
// for faults once, as its key is made (its report in file order); placed, it takes the
// value that screening left.
//
// A stretch of keys that falls into many short runs (a sheet in random order, or one
// stored backwards) is only put in order of rows, by a radix sort, and such keys are
// placed a band of rows at a time: the band's keys are put in order of offsets, their
// records read in that order in a few long sweeps of the file and kept in an arena, and
// then placed in order of row and column (a stable sort: records of one cell stay in
// file order). A band holds at most so many keys and record bytes; a band whose records
// do not fit is tried again with fewer rows, and a single row too large for a band is
// merged and read through the blocks.
#pragma once

#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/block_reader.h"
#include "platform/huge_memory.h"
#include "worksheet/records.h"

namespace tabrix {

class CellIndex final : public CellSink {
 public:
  static constexpr unsigned kOffsetBits = 39;
  static constexpr uint64_t kOffsetLimit = uint64_t{1} << kOffsetBits;
  // The most keys, and bytes of records, that a band of rows holds.
  static constexpr size_t kBandKeys = size_t{1} << 18;
  static constexpr size_t kBandBytes = size_t{6} << 20;

  // `bandKeys` and `bandBytes` bound a band (at least one record's bytes).
  explicit CellIndex(size_t bandKeys = kBandKeys, size_t bandBytes = kBandBytes);

  // Keeps the cell at `row`, `column` (in the sheet) whose record starts at `offset`;
  // `zero`: a formula whose screened value is 0.
  void add(int16_t row, int16_t column, uint64_t offset, bool zero = false) {
    if (open_.count > 0) closeSpan();
    addKey(row, column, offset, zero);
  }
  // Keeps the cell of the record that lies at [offset, end) in the file: in a span when
  // it follows the last one so kept in its column with a row not above it.
  void addRecord(int16_t row, int16_t column, uint64_t offset, uint64_t end, bool zero = false) {
    if (open_.count > 0 && !zero && column == open_.column && row >= open_.lastRow &&
        offset == open_.to && end > offset && end - offset >= kMinSpanRecord &&
        end <= kOffsetLimit && open_.count < kMaxSpanRecords) {
      if (open_.count < kMinSpan) held_[open_.count] = keyOf(row, column, offset, false);
      open_.to = end;
      open_.lastRow = row;
      if (++open_.count > kMinSpan)
        maxRowKeys_ = std::max(maxRowKeys_, ++rowKeys_[static_cast<size_t>(row)]);
      else if (open_.count == kMinSpan)
        countHeldRows();
      return;
    }
    startSpan(row, column, offset, end, zero);
  }
  // Keeps, the cheap way, the cell records at the start of bytes[0, have) (the first of
  // them at `at` in the file) that continue the span being made, once it is one: each
  // whole, with its cell in the span's column at a row not above the last, and no formula
  // whose value the screen would report on or change. Returns how many it kept, with
  // `taken` the bytes they take and `last` where the last of them starts.
  size_t continueSpan(const uint8_t* bytes, size_t have, uint64_t at, size_t& taken,
                      uint64_t& last);
  // The record whose cell placeCell() takes next: it lies at [offset, end).
  void setRecordAt(uint64_t offset, uint64_t end = 0) {
    recordAt_ = offset;
    recordEnd_ = end;
  }
  void placeCell(const Cell& cell) override;
  // False once a cell's record lay at or past kOffsetLimit, where no key can hold it.
  bool complete() const { return complete_; }
  uint64_t size() const { return count_ + spanned_ + open_.count; }

  // Reads the record of every key again through `records`, in the order of the keys, and
  // dispatches it with `sink` taking its cell at the key's row and column (what a record
  // decodes to again is not trusted to keep the order). Layout records and fault reports
  // have no effect this time. False when a read failed (records.error() tells why); the
  // cells before it have been placed.
  bool placeSorted(BlockReader& records, CellSink& sink);

 private:
  class Placing;

  static constexpr unsigned kChunkBits = 18;
  static constexpr size_t kChunk = size_t{1} << kChunkBits;  // keys per chunk (2 MiB)
  // A chunk whose keys fall into more runs than this is put in order of rows instead.
  static constexpr size_t kMaxRunsPerChunk = 1024;
  // The runs are merged row by row while there are at most so many of them and no row has
  // more keys than kMaxRowKeys (so many are held at once); placed in bands otherwise.
  static constexpr size_t kMaxRowRuns = 4096;
  static constexpr uint32_t kMaxRowKeys = 1 << 16;

  static constexpr unsigned kBandIndexBits = 24;  // a key's place in its band
  static_assert(kOffsetBits + kBandIndexBits <= 64, "an offset and a place fit one word");
  static_assert(kBandKeys <= size_t{1} << kBandIndexBits, "every key of a band has a place");
  static constexpr size_t kArenaEntry = 6;  // an arena entry: its data's size, the header
  static constexpr size_t kSweep = size_t{256} << 10;  // the most bytes one sweep reads
  static constexpr size_t kGap = size_t{16} << 10;     // ... and the most it reads past
  // Placing by rows: the windows of the runs together, and the bounds of one.
  static constexpr size_t kWindowBytes = size_t{4} << 20;
  static constexpr size_t kMinWindow = 1024, kMaxWindow = size_t{64} << 10;
  static_assert(kMinWindow >= BlockReader::kMaxPiece, "a window holds any record's piece");

  struct Run {
    uint64_t begin, end;  // key numbers
  };
  // Records in a span at the least (fewer keep their keys), and at the most.
  static constexpr uint32_t kMinSpan = 32;
  static constexpr uint32_t kMaxSpanRecords = uint32_t{1} << 31;
  static constexpr uint64_t kMinSpanRecord = 9;  // a header, a format, column and row
  struct Span {
    uint64_t from = 0, to = 0;  // the bytes its records take
    uint32_t count = 0;         // its records
    int16_t firstRow = 0, lastRow = 0, column = 0;
  };
  // Where the walk of a span has got to: the record at `at`, its key, where the next
  // starts and how many are left after it. False when the record is not what the span
  // was made of (the file changed since).
  struct SpanWalk {
    uint64_t at, next, head;
    uint32_t left;
  };
  static bool readSpanHead(const Span& span, SpanWalk& walk, const uint8_t* r, size_t avail);
  // True when the record at `r` is still the one whose head the walk read.
  static bool sameHead(const Span& span, const SpanWalk& walk, const uint8_t* r, size_t avail);
  void startSpan(int16_t row, int16_t column, uint64_t offset, uint64_t end, bool zero);
  void closeSpan();
  void countHeldRows();  // the rows of a span that has just become one
  // The spans' keys put in chunks of their own, for placing in bands.
  bool expandSpans(BlockReader& records);

  static uint64_t keyOf(int16_t row, int16_t column, uint64_t offset, bool zero) {
    return static_cast<uint64_t>(row) << 48 | static_cast<uint64_t>(column) << 40 |
           offset << 1 | uint64_t{zero};
  }
  void addKey(int16_t row, int16_t column, uint64_t offset, bool zero) {
    size_t inChunk = static_cast<size_t>(count_ & (kChunk - 1));
    if (inChunk == 0 || offset >= kOffsetLimit) return addFirst(row, column, offset, zero);
    uint64_t key = keyOf(row, column, offset, zero);
    if (key < last_ && runStarts_.size() <= kMaxRunsPerChunk)
      runStarts_.push_back(static_cast<uint32_t>(inChunk));
    filling_[inChunk] = key;
    last_ = key;
    ++count_;
    maxRowKeys_ = std::max(maxRowKeys_, ++rowKeys_[static_cast<size_t>(row)]);
  }
  // The first key of a chunk, or one refused.
  void addFirst(int16_t row, int16_t column, uint64_t offset, bool zero);
  void endChunk();
  bool placeByRows(BlockReader& records, Placing& placing);
  bool placeInBands(BlockReader& records, Placing& placing);
  // The band of the next n keys, of the rows below `end`: 1 placed, 0 a read failed, -1
  // its records do not fit.
  int placeBand(uint32_t end, size_t n, BlockReader& records, Placing& placing);
  // One row through the tree of losers, its records read through the blocks.
  bool placeRowMerged(uint32_t row, BlockReader& records, Placing& placing);
  uint64_t keyAt(uint64_t i) const { return chunks_[i >> kChunkBits][i & (kChunk - 1)]; }

  std::vector<HugeArray<uint64_t>> chunks_;
  uint64_t* filling_ = nullptr;  // the last chunk
  uint64_t count_ = 0;
  uint64_t recordAt_ = 0, recordEnd_ = 0;
  uint64_t spanned_ = 0;     // records in spans closed
  Span open_;                // the span being made
  uint64_t held_[kMinSpan];  // its keys while it is too short to be one
  std::vector<Span> spans_;
  uint64_t last_ = 0;                // the key added last
  std::vector<uint32_t> runStarts_;  // runs of the chunk being filled, up to one too many
  std::vector<Run> runs_;            // runs of the chunks before it
  std::vector<uint32_t> rowKeys_;    // keys of each row, once there is one
  uint32_t maxRowKeys_ = 0;
  bool sortedChunk_ = false;  // a chunk's keys came in no useful order: put in order of rows
  bool complete_ = true;
  size_t bandKeys_, bandBytes_;
  // Placing in bands: where each run has got to, the band's keys, their offsets in order
  // with their places among the keys, the records read, the bytes of a sweep.
  std::vector<uint64_t> cursor_, bandKeysAt_, byOffset_;
  std::vector<uint64_t> scratch_;  // the other half of a radix sort
  std::unique_ptr<uint8_t[]> arena_, sweep_;
};

}  // namespace tabrix
