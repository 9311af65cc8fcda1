#include "worksheet/cell_index.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

#include "rows/column_widths.h"
#include "rows/range_table.h"
#include "worksheet/formula.h"

namespace tabrix {
namespace {

constexpr uint64_t kDone = std::numeric_limits<uint64_t>::max();  // above every key

// Sorts n words by their bits [lo, lo + bits), equal ones keeping their order, in passes
// of at most 12 bits from `a` to `tmp` and back; returns the one that holds the result.
uint64_t* radixSort(uint64_t* a, uint64_t* tmp, size_t n, unsigned lo, unsigned bits) {
  if (bits == 0 || n < 2) return a;
  unsigned passes = (bits + 11) / 12;
  unsigned width = (bits + passes - 1) / passes;
  std::vector<size_t> count(size_t{1} << width);
  for (unsigned shift = lo; shift < lo + bits; shift += width) {
    uint64_t mask = (uint64_t{1} << std::min(width, lo + bits - shift)) - 1;
    std::fill(count.begin(), count.end(), 0);
    for (size_t i = 0; i < n; ++i) ++count[a[i] >> shift & mask];
    size_t sum = 0;
    for (size_t& c : count) sum += std::exchange(c, sum);
    for (size_t i = 0; i < n; ++i) tmp[count[a[i] >> shift & mask]++] = a[i];
    std::swap(a, tmp);
  }
  return a;
}

unsigned bitsOf(uint64_t x) { return x ? 64 - static_cast<unsigned>(__builtin_clzll(x)) : 0; }

// The runs merged into one ascending stream, through a tree of losers: each step takes
// one comparison per level of the tree.
class Merge {
 public:
  using Chunks = std::vector<HugeArray<uint64_t>>;
  Merge(const Chunks& chunks, std::vector<uint64_t> begins, std::vector<uint64_t> ends,
        unsigned chunkBits)
      : chunks_(chunks), chunkBits_(chunkBits), at_(std::move(begins)), end_(std::move(ends)) {
    while (width_ < at_.size()) width_ *= 2;
    heads_.assign(width_, kDone);
    for (size_t k = 0; k < at_.size(); ++k)
      if (at_[k] < end_[k]) heads_[k] = *keyAt(at_[k]);
    // Every inner node keeps the loser of its two subtrees; node 0 the overall winner.
    std::vector<uint32_t> winners(2 * width_);
    for (size_t k = 0; k < width_; ++k) winners[width_ + k] = static_cast<uint32_t>(k);
    tree_.assign(width_, 0);
    for (size_t i = width_ - 1; i >= 1; --i) {
      uint32_t a = winners[2 * i], b = winners[2 * i + 1];
      bool aWins = heads_[a] <= heads_[b];
      winners[i] = aWins ? a : b;
      tree_[i] = aWins ? b : a;
    }
    tree_[0] = winners[1];
  }

  size_t runs() const { return at_.size(); }
  // The next key in order and the run it comes from; kDone after the last.
  uint64_t next(uint32_t& from) {
    uint32_t run = tree_[0];
    uint64_t key = heads_[run];
    from = run;
    if (key == kDone) return kDone;
    uint64_t at = ++at_[run];
    if (at < end_[run]) {
      heads_[run] = *keyAt(at);
      // Each run is a stream of its own, too many for the processor to foresee.
      if (at + kAhead < end_[run]) __builtin_prefetch(keyAt(at + kAhead));
    } else {
      heads_[run] = kDone;
    }
    uint32_t winner = run;
    for (size_t node = (width_ + run) / 2; node >= 1; node /= 2) {
      if (heads_[tree_[node]] < heads_[winner]) std::swap(tree_[node], winner);
    }
    tree_[0] = winner;
    return key;
  }
  // The key next() gives next, and its run.
  uint64_t peek(uint32_t& from) const {
    from = tree_[0];
    return heads_[from];
  }

 private:
  static constexpr uint64_t kAhead = 16;  // keys: two cache lines
  const uint64_t* keyAt(uint64_t i) const {
    return &chunks_[i >> chunkBits_][i & ((uint64_t{1} << chunkBits_) - 1)];
  }

  const Chunks& chunks_;
  unsigned chunkBits_;
  std::vector<uint64_t> at_, end_;
  size_t width_ = 1;  // leaves: the runs, and empty ones up to a power of two
  std::vector<uint64_t> heads_;
  std::vector<uint32_t> tree_;
};

// Hands a record's cell on at the row and column of its key.
class AtKey final : public CellSink {
 public:
  explicit AtKey(CellSink& next) : next_(next) {}
  void placeCell(const Cell& cell) override {
    if (cell.row == row && cell.column == column) return next_.placeCell(cell);
    Cell at = cell;  // the file changed since the keys were made
    at.row = row;
    at.column = column;
    next_.placeCell(at);
  }
  int16_t row = 0, column = 0;

 private:
  CellSink& next_;
};

}  // namespace

void CellIndex::placeCell(const Cell& cell) {
  uint64_t bits;
  std::memcpy(&bits, &cell.value, sizeof bits);
  addRecord(cell.row, cell.column, recordAt_, recordEnd_, cell.type == kTypeFormula && bits == 0);
}

size_t CellIndex::continueSpan(const uint8_t* bytes, size_t have, uint64_t at, size_t& taken,
                               uint64_t& last) {
  constexpr size_t kFormulaFields = 13;  // format, column, row, value
  taken = 0;
  if (open_.count < kMinSpan || open_.to != at) return 0;
  // As addRecord() would take them one by one, with the span's fields held locally.
  const int16_t column = open_.column;
  int16_t lastRow = open_.lastRow;
  uint32_t most = maxRowKeys_;
  uint32_t* rowKeys = rowKeys_.data();
  const size_t room = kMaxSpanRecords - open_.count;
  const uint8_t* p = bytes;
  const uint8_t* end = bytes + static_cast<size_t>(std::min<uint64_t>(
                                   kOffsetLimit - std::min(at, kOffsetLimit), have));
  const uint8_t* lastOne = nullptr;
  size_t kept = 0;
  while (end - p >= static_cast<ptrdiff_t>(4 + kFormulaFields) && kept < room) {
    uint16_t type = static_cast<uint16_t>(p[0] | p[1] << 8);
    size_t size = 4 + static_cast<size_t>(p[2] | p[3] << 8);
    auto col = static_cast<int16_t>(p[5] | p[6] << 8);
    auto row = static_cast<int16_t>(p[7] | p[8] << 8);
    if (!isCellType(type) || size < kMinSpanRecord || size > static_cast<size_t>(end - p) ||
        col != column || row < lastRow)
      break;
    if (type == kTypeFormula && screenedValue(p + 4, size - 4) != ScreenedValue::kKept) break;
    lastRow = row;
    most = std::max(most, ++rowKeys[static_cast<size_t>(row)]);
    lastOne = p;
    p += size;
    ++kept;
  }
  size_t pos = static_cast<size_t>(p - bytes);
  if (kept > 0) last = at + static_cast<size_t>(lastOne - bytes);
  open_.to = at + pos;
  open_.lastRow = lastRow;
  open_.count += static_cast<uint32_t>(kept);
  maxRowKeys_ = most;
  taken = pos;
  return kept;
}

void CellIndex::startSpan(int16_t row, int16_t column, uint64_t offset, uint64_t end, bool zero) {
  closeSpan();
  if (zero || end <= offset || end - offset < kMinSpanRecord || end > kOffsetLimit)
    return addKey(row, column, offset, zero);
  open_ = {offset, end, 1, row, row, column};
  held_[0] = keyOf(row, column, offset, false);
}

void CellIndex::closeSpan() {
  uint32_t n = open_.count;
  if (n == 0) return;
  open_.count = 0;
  if (n >= kMinSpan) {
    open_.count = n;
    spans_.push_back(open_);
    spanned_ += n;
    open_.count = 0;
    return;
  }
  for (uint32_t i = 0; i < n; ++i) {
    uint64_t key = held_[i];
    addKey(static_cast<int16_t>(key >> 48), static_cast<int16_t>(key >> 40 & 0xFF),
           key >> 1 & (kOffsetLimit - 1), false);
  }
}

void CellIndex::countHeldRows() {
  if (rowKeys_.empty()) rowKeys_.assign(size_t{1} << 15, 0);
  for (uint64_t key : held_)
    maxRowKeys_ = std::max(maxRowKeys_, ++rowKeys_[static_cast<size_t>(key >> 48)]);
}

inline bool CellIndex::readSpanHead(const Span& span, SpanWalk& walk, const uint8_t* r,
                                    size_t avail) {
  if (avail < kMinSpanRecord) return false;
  uint16_t type = static_cast<uint16_t>(r[0] | r[1] << 8);
  uint16_t length = static_cast<uint16_t>(r[2] | r[3] << 8);
  auto column = static_cast<int16_t>(r[5] | r[6] << 8);
  auto row = static_cast<int16_t>(r[7] | r[8] << 8);
  int16_t above = walk.head == kDone ? span.firstRow : static_cast<int16_t>(walk.head >> 48);
  uint64_t next = walk.at + 4 + length;
  if (!isCellType(type) || uint64_t{length} + 4 < kMinSpanRecord || column != span.column ||
      row < above || row > span.lastRow || next > span.to || (walk.left == 0) != (next == span.to))
    return false;
  if (walk.head == kDone && row != span.firstRow) return false;
  walk.head = keyOf(row, column, walk.at, false);
  walk.next = next;
  return true;
}

bool CellIndex::sameHead(const Span& span, const SpanWalk& walk, const uint8_t* r, size_t avail) {
  SpanWalk again = walk;
  return readSpanHead(span, again, r, avail) && again.head == walk.head && again.next == walk.next;
}

void CellIndex::addFirst(int16_t row, int16_t column, uint64_t offset, bool zero) {
  if (offset >= kOffsetLimit) {
    complete_ = false;
    return;
  }
  if (count_ > 0) endChunk();
  // A small sheet's keys, all in the first chunk, take pages only as they are filled.
  chunks_.push_back(makeHugeArray<uint64_t>(kChunk, /*plain=*/chunks_.empty()));
  filling_ = chunks_.back().get();
  runStarts_.assign(1, 0);
  if (rowKeys_.empty()) rowKeys_.assign(size_t{1} << 15, 0);
  uint64_t key = keyOf(row, column, offset, zero);
  filling_[0] = key;
  last_ = key;
  ++count_;
  maxRowKeys_ = std::max(maxRowKeys_, ++rowKeys_[static_cast<size_t>(row)]);
}

void CellIndex::endChunk() {
  uint64_t base = (count_ - 1) >> kChunkBits << kChunkBits;
  size_t n = static_cast<size_t>(count_ - base);
  if (runStarts_.size() > kMaxRunsPerChunk) {
    // Keys in no useful order: they will be placed in bands of rows, which only needs
    // them in order of rows.
    uint64_t* keys = chunks_.back().get();
    scratch_.resize(std::max(scratch_.size(), n));
    uint64_t* byRow = radixSort(keys, scratch_.data(), n, 48, 15);
    if (byRow != keys) std::memcpy(keys, byRow, n * sizeof *keys);
    sortedChunk_ = true;
    runs_.push_back({base, base + n});
  } else {
    for (size_t i = 0; i < runStarts_.size(); ++i) {
      size_t end = i + 1 < runStarts_.size() ? runStarts_[i + 1] : n;
      runs_.push_back({base + runStarts_[i], base + end});
    }
  }
  runStarts_.clear();
}

// Decodes a record read again and hands its cell on at its key's row and column.
class CellIndex::Placing {
 public:
  explicit Placing(CellSink& sink)
      : atKey_(sink),
        sheet_{widths_, ranges_, atKey_, silent_},
        direct_{widths_, ranges_, sink, silent_} {}
  // A record of a span, whose header was read as the span was walked: its cell is at the
  // row and column the record itself holds, and no formula of a span was left at 0.
  void placeSpanned(uint16_t type, std::span<const uint8_t> data) {
    placeCellRecord(type, data, direct_);
  }
  void place(uint64_t key, uint16_t type, uint16_t length, std::span<const uint8_t> data) {
    atKey_.row = static_cast<int16_t>(key >> 48);
    atKey_.column = static_cast<int16_t>(key >> 40 & 0xFF);
    if (type == kTypeFormula) {
      Cell cell;  // only here: made for every record, it costs as much as a cell's decoding
      if (readFormulaCell(data, cell)) {
        if (key & 1) cell.value = 0.0;  // as the screen left it
        return atKey_.placeCell(cell);
      }
    }
    MemorySource bytes(data);
    dispatchRecord(bytes, type, length, sheet_);
  }
  // The record at the key's offset, read through the blocks; false when it cannot be read.
  bool fetch(uint64_t key, BlockReader& records, uint16_t& hint) {
    uint64_t offset = offsetOf(key);
    // The stream's next record most likely follows this one: its turn comes a round later.
    records.prefetch(offset + 64, hint);
    std::span<const uint8_t> header = records.piece(offset, 4, hint);
    if (header.size() < 4) return false;
    uint16_t type = static_cast<uint16_t>(header[0] | header[1] << 8);
    uint16_t length = static_cast<uint16_t>(header[2] | header[3] << 8);
    std::span<const uint8_t> data =
        records.piece(offset + 4, std::min<size_t>(length, ByteSource::kMaxLook), hint);
    if (records.error()) return false;
    place(key, type, length, data);
    return true;
  }
  static uint64_t offsetOf(uint64_t key) { return key >> 1 & (kOffsetLimit - 1); }

 private:
  ColumnWidths widths_;  // what layout records would change, if any lay there now
  RangeTable ranges_;
  SilentReporter silent_;  // the fault reports were shown while the keys were made
  AtKey atKey_;
  RecordTargets sheet_;
  RecordTargets direct_;  // a span's records are placed as they decode
};

CellIndex::CellIndex(size_t bandKeys, size_t bandBytes)
    : bandKeys_(std::clamp<size_t>(bandKeys, 1, size_t{1} << kBandIndexBits)),
      bandBytes_(std::max(bandBytes, kArenaEntry + ByteSource::kMaxLook)) {}

bool CellIndex::placeSorted(BlockReader& records, CellSink& sink) {
  closeSpan();
  if (count_ == 0 && spans_.empty()) return true;
  if (!runStarts_.empty()) endChunk();
  Placing placing(sink);
  if (!sortedChunk_ && runs_.size() + spans_.size() <= kMaxRowRuns && maxRowKeys_ <= kMaxRowKeys)
    return placeByRows(records, placing);
  if (!expandSpans(records)) return false;
  return placeInBands(records, placing);
}

bool CellIndex::expandSpans(BlockReader& records) {
  // Each span's keys from a chunk boundary on, as a run (or one per chunk it fills).
  uint64_t at = (count_ + kChunk - 1) >> kChunkBits << kChunkBits;
  for (const Span& span : spans_) {
    uint64_t begin = at;
    uint16_t hint = BlockReader::kNoHint;
    SpanWalk walk{span.from, 0, kDone, span.count - 1};
    for (;;) {
      std::span<const uint8_t> r = records.piece(walk.at, kMinSpanRecord, hint);
      if (!readSpanHead(span, walk, r.data(), r.size())) return false;
      if ((at & (kChunk - 1)) == 0) {
        if (at > begin) runs_.push_back({begin, at});
        begin = at;
        chunks_.push_back(makeHugeArray<uint64_t>(kChunk));
      }
      chunks_[at >> kChunkBits][at & (kChunk - 1)] = walk.head;
      ++at;
      if (walk.left == 0) break;
      walk.at = walk.next;
      --walk.left;
    }
    runs_.push_back({begin, at});
  }
  count_ = at;
  spans_.clear();
  return true;
}

bool CellIndex::placeByRows(BlockReader& records, Placing& placing) {
  // Each run is read through a window of its own, refilled from the run's next record on
  // when that record does not lie whole in it: a run's records lie in file order, so a
  // sheet stored column by column is read once, a column at a time in long reads.
  constexpr size_t kPiece = BlockReader::kMaxPiece;
  const size_t keyRuns = runs_.size();
  const size_t runs = keyRuns + spans_.size();
  // A window as wide as a run's share of the file at most, so that a small file's
  // windows together take about as much as the file.
  uint64_t share = records.mustHave() / runs + kPiece + 63;
  const size_t width = std::clamp<size_t>(
      static_cast<size_t>(std::min<uint64_t>(kWindowBytes / runs, share)) / 64 * 64, kMinWindow,
      kMaxWindow);
  HugeArray<uint8_t> windows =
      makeHugeArray<uint8_t>(runs * width, /*plain=*/records.mustHave() < 2 * kWindowBytes);
  struct Window {
    uint64_t from = 0, to = 0;  // the bytes it holds
    bool toEnd = false;         // ... reach the end of the bytes
    uint32_t reads = 0;         // how many times it was filled
  };
  std::vector<Window> held(runs);
  auto record = [&](uint64_t offset, uint32_t run) -> const uint8_t* {
    const Window& w = held[run];
    return windows.get() + size_t{run} * width + (offset - w.from);
  };
  // True when the window holds the record at `offset` (its most bytes, or up to the end).
  auto holds = [](const Window& w, uint64_t offset) {
    return offset >= w.from && (offset + kPiece <= w.to || w.toEnd);
  };
  // Makes the window of `run` hold the record at `offset`, read from `keep` on when that
  // takes it too.
  auto hold = [&](uint64_t offset, uint64_t keep, uint32_t run) {
    Window& w = held[run];
    if (holds(w, offset)) return true;
    uint64_t from = keep <= offset && offset + kPiece - keep <= width ? keep : offset;
    ptrdiff_t got = records.readRange(from, windows.get() + size_t{run} * width, width);
    if (got < 0) return false;
    w = {from, from + static_cast<uint64_t>(got), static_cast<size_t>(got) < width, w.reads + 1};
    return true;
  };
  auto fetch = [&](uint64_t key, uint32_t run) {
    uint64_t offset = Placing::offsetOf(key);
    if (!hold(offset, offset, run)) return false;
    const Window& w = held[run];
    size_t avail = offset < w.to ? static_cast<size_t>(w.to - offset) : 0;
    if (avail < 4) return false;  // its header was there before
    const uint8_t* r = record(offset, run);
    // The run's next record most likely follows this one: its turn comes a row later.
    if (offset + 64 < w.to) __builtin_prefetch(r + 64);
    uint16_t type = static_cast<uint16_t>(r[0] | r[1] << 8);
    uint16_t length = static_cast<uint16_t>(r[2] | r[3] << 8);
    size_t size = std::min({size_t{length}, ByteSource::kMaxLook, avail - 4});
    placing.place(key, type, length, {r + 4, size});
    return true;
  };

  // Row by row: each run gives the keys at its head that lie in the row, in the order of
  // the runs. Stored column by column, that is already the order of the row; a row whose
  // keys come otherwise is sorted on its own.
  struct Cursor {
    uint64_t at, end;
    uint32_t run;
  };
  std::vector<Cursor> live;
  uint64_t row = kDone;
  for (uint32_t k = 0; k < keyRuns; ++k) {
    live.push_back({runs_[k].begin, runs_[k].end, k});
    row = std::min(row, keyAt(runs_[k].begin) >> 48);
  }
  // A span's walk gives its records' keys as their headers are read.
  struct Walker {
    SpanWalk walk;
    uint32_t run;
    uint32_t reads = 0;  // the filling of its window in which its head was read
  };
  std::vector<Walker> walkers;
  auto readHead = [&](Walker& s, uint64_t keep) {
    const Span& span = spans_[s.run - keyRuns];
    if (!hold(s.walk.at, keep, s.run)) return false;
    const Window& w = held[s.run];
    size_t avail = s.walk.at < w.to ? static_cast<size_t>(w.to - s.walk.at) : 0;
    s.reads = w.reads;
    // False too when a record is not what it was (the file changed meanwhile).
    return readSpanHead(span, s.walk, record(s.walk.at, s.run), avail);
  };
  for (uint32_t k = static_cast<uint32_t>(keyRuns); k < runs; ++k) {
    const Span& span = spans_[k - keyRuns];
    walkers.push_back({{span.from, 0, kDone, span.count - 1}, k, 0});
    if (!readHead(walkers.back(), span.from)) return false;
    row = std::min(row, walkers.back().walk.head >> 48);
  }
  // In order of column and then of the file, the walks give a row's records in the order
  // of their keys: once no run of keys is left, they are placed as they are walked.
  std::sort(walkers.begin(), walkers.end(), [&](const Walker& a, const Walker& b) {
    const Span& x = spans_[a.run - keyRuns];
    const Span& y = spans_[b.run - keyRuns];
    return x.column != y.column ? x.column < y.column : x.from < y.from;
  });
  std::vector<std::pair<uint64_t, uint32_t>> keys;  // the row's keys and their runs
  keys.reserve(maxRowKeys_);
  while (!live.empty() || !walkers.empty()) {
    uint64_t next = kDone;
    bool ended = false, walked = false;
    bool keyed = false;  // a run of keys has some in the row
    for (const Cursor& c : live) {
      uint64_t head = keyAt(c.at) >> 48;
      keyed |= head == row;
      next = std::min(next, head);
    }
    if (!keyed) {
      for (size_t k = 0; k < walkers.size(); ++k) {
        Walker& s = walkers[k];
        // The next walk's record was read a row ago, and others since: on its way back
        // while this one is placed.
        if (k + 1 < walkers.size()) {
          const Walker& t = walkers[k + 1];
          const Window& tw = held[t.run];
          if (t.walk.at >= tw.from && t.walk.at < tw.to)
            __builtin_prefetch(record(t.walk.at, t.run));
        }
        if (s.walk.head >> 48 != row) {
          next = std::min(next, s.walk.head >> 48);
          continue;
        }
        // Its head was read whole, but a row placed from keys may have moved the window
        // since: read again, the record must still be what its head said.
        const Window& w = held[s.run];
        if (!holds(w, s.walk.at) && !hold(s.walk.at, s.walk.at, s.run)) return false;
        const uint8_t* start = windows.get() + size_t{s.run} * width;
        const Span& span = spans_[s.run - keyRuns];
        if (w.reads != s.reads &&
            !sameHead(span, s.walk, start + (s.walk.at - w.from),
                      s.walk.at < w.to ? static_cast<size_t>(w.to - s.walk.at) : 0))
          return false;
        SpanWalk walk = s.walk;
        for (;;) {
          const uint8_t* r = start + (walk.at - w.from);
          // The head was read whole: at least a header, a format, column and row.
          size_t avail = static_cast<size_t>(w.to - walk.at);
          if (walk.at + 64 < w.to) __builtin_prefetch(r + 64);
          placing.placeSpanned(static_cast<uint16_t>(r[0] | r[1] << 8),
                               {r + 4, std::min({static_cast<size_t>(walk.next - walk.at - 4),
                                                 ByteSource::kMaxLook, avail - 4})});
          if (walk.left == 0) {
            walked = true;
            break;
          }
          walk.at = walk.next;
          --walk.left;
          // Walking on, the window moves only when the next record is not whole in it.
          if (!holds(w, walk.at) && !hold(walk.at, walk.at, s.run)) return false;
          size_t left = walk.at < w.to ? static_cast<size_t>(w.to - walk.at) : 0;
          if (!readSpanHead(span, walk, start + (walk.at - w.from), left)) return false;
          if (walk.head >> 48 != row) {
            next = std::min(next, walk.head >> 48);
            break;
          }
        }
        s.walk = walk;
        s.reads = w.reads;
      }
    } else {
      next = kDone;
      keys.clear();
      for (Walker& s : walkers) {
        uint64_t keep = s.walk.at;  // the row's first record of the span stays at hand
        while (s.walk.head >> 48 == row) {
          keys.push_back({s.walk.head, s.run});
          if (s.walk.left == 0) {
            walked = true;
            break;
          }
          s.walk.at = s.walk.next;
          --s.walk.left;
          if (!readHead(s, keep)) return false;
        }
        if (s.walk.head >> 48 != row) next = std::min(next, s.walk.head >> 48);
      }
      for (Cursor& c : live) {
        uint64_t key;
        while ((key = keyAt(c.at)) >> 48 == row) {
          keys.push_back({key, c.run});
          if (++c.at == c.end) break;
        }
        if (c.at == c.end) ended = true;
        else next = std::min(next, key >> 48);
      }
      if (ended)
        live.erase(std::remove_if(live.begin(), live.end(),
                                  [](const Cursor& c) { return c.at == c.end; }),
                   live.end());
      if (!std::is_sorted(keys.begin(), keys.end())) std::sort(keys.begin(), keys.end());
      for (size_t i = 0; i < keys.size(); ++i) {
        if (i + 2 < keys.size()) {
          uint64_t ahead = Placing::offsetOf(keys[i + 2].first);
          const Window& w = held[keys[i + 2].second];
          if (ahead >= w.from && ahead < w.to)
            __builtin_prefetch(record(ahead, keys[i + 2].second));
        }
        if (!fetch(keys[i].first, keys[i].second)) return false;
      }
    }
    if (walked)
      walkers.erase(std::remove_if(walkers.begin(), walkers.end(),
                                   [row](const Walker& s) {
                                     return s.walk.left == 0 && s.walk.head >> 48 == row;
                                   }),
                    walkers.end());
    row = next;
  }
  return true;
}

bool CellIndex::placeInBands(BlockReader& records, Placing& placing) {
  cursor_.clear();
  for (const Run& r : runs_) cursor_.push_back(r.begin);
  size_t keys = static_cast<size_t>(std::min<uint64_t>(bandKeys_, count_));
  bandKeysAt_.reserve(keys);
  byOffset_.reserve(keys);
  arena_.reset(new uint8_t[bandBytes_]);
  sweep_.reset(new uint8_t[kSweep]);
  size_t target = bandKeys_;  // keys in a band; fewer after a band whose records overflowed
  const uint32_t rows = static_cast<uint32_t>(rowKeys_.size());
  for (uint32_t row = 0; row < rows;) {
    if (rowKeys_[row] == 0) {
      ++row;
      continue;
    }
    if (rowKeys_[row] > target) {
      if (!placeRowMerged(row, records, placing)) return false;
      ++row;
      continue;
    }
    uint32_t end = row;
    size_t n = 0;
    while (end < rows && n + rowKeys_[end] <= target) n += rowKeys_[end++];
    int placed = placeBand(end, n, records, placing);
    if (placed == 0) return false;
    if (placed < 0) {
      target = n / 2;  // at least one row, as n > 1 for a band that overflowed
      continue;
    }
    row = end;
  }
  return true;
}

int CellIndex::placeBand(uint32_t end, size_t n, BlockReader& records, Placing& placing) {
  // The band's keys: each run's next keys below the band's end.
  std::vector<uint64_t>& band = bandKeysAt_;
  band.clear();
  for (size_t k = 0; k < runs_.size(); ++k) {
    uint64_t at = cursor_[k], stop = runs_[k].end;
    for (uint64_t key; at < stop && ((key = keyAt(at)) >> 48) < end; ++at) band.push_back(key);
  }
  if (band.size() != n) return 0;  // cannot happen: the counts are of these keys
  constexpr uint64_t kIndexMask = (uint64_t{1} << kBandIndexBits) - 1;
  byOffset_.resize(n);
  scratch_.resize(std::max(scratch_.size(), n));
  uint64_t last = 0;
  for (size_t i = 0; i < n; ++i) {
    uint64_t offset = Placing::offsetOf(band[i]);
    last = std::max(last, offset);
    byOffset_[i] = offset << kBandIndexBits | i;
  }
  uint64_t* order = radixSort(byOffset_.data(), scratch_.data(), n, kBandIndexBits, bitsOf(last));
  uint64_t* other = order == byOffset_.data() ? scratch_.data() : byOffset_.data();

  // The sweep: every record read in order of offsets, from windows of the file that reach
  // as far as the next records do, and kept in the arena (its data's size, its header, the
  // data that dispatch looks at). Its key, in the same place of `order`, then points at it
  // there: as the arena fills in order of offsets, keys sorted by row and column keep the
  // records of one cell in file order.
  constexpr size_t kPiece = BlockReader::kMaxPiece;
  uint8_t* window = sweep_.get();
  uint64_t from = 0, to = 0;  // the bytes in the window
  bool toEnd = false;         // ... reach the end of the bytes
  size_t used = 0, ahead = 0;
  for (size_t j = 0; j < n; ++j) {
    uint64_t offset = order[j] >> kBandIndexBits;
    if (offset < from || (offset + kPiece > to && !toEnd)) {
      ahead = std::max(ahead, j);
      // As far as the records go on without a gap the window could skip.
      while (ahead + 1 < n) {
        uint64_t next = order[ahead + 1] >> kBandIndexBits;
        if (next + kPiece > offset + kSweep || next > (order[ahead] >> kBandIndexBits) + kGap)
          break;
        ++ahead;
      }
      size_t want = static_cast<size_t>((order[ahead] >> kBandIndexBits) + kPiece - offset);
      ptrdiff_t got = records.readRange(offset, window, want);
      if (got < 0) return 0;
      from = offset;
      to = offset + static_cast<uint64_t>(got);
      toEnd = static_cast<size_t>(got) < want;
    }
    size_t avail = offset < to ? static_cast<size_t>(to - offset) : 0;
    if (avail < 4) return 0;  // its header was there before
    const uint8_t* record = window + (offset - from);
    size_t length = static_cast<size_t>(record[2] | record[3] << 8);
    size_t size = std::min({length, ByteSource::kMaxLook, avail - 4});
    if (used + kArenaEntry + size > bandBytes_) return -1;
    uint8_t* entry = arena_.get() + used;
    entry[0] = static_cast<uint8_t>(size);
    entry[1] = static_cast<uint8_t>(size >> 8);
    std::memcpy(entry + 2, record, 4 + size);
    uint64_t key = band[order[j] & kIndexMask];
    order[j] = (key & ~((kOffsetLimit - 1) << 1)) | uint64_t{used} << 1;
    used += kArenaEntry + size;
  }

  // Placed in the order of rows and columns.
  uint64_t* sorted = radixSort(order, other, n, 40, 23);
  constexpr size_t kAhead = 4;
  for (size_t i = 0; i < n; ++i) {
    if (i + kAhead < n) __builtin_prefetch(arena_.get() + Placing::offsetOf(sorted[i + kAhead]));
    const uint8_t* entry = arena_.get() + Placing::offsetOf(sorted[i]);
    size_t size = static_cast<size_t>(entry[0] | entry[1] << 8);
    uint16_t type = static_cast<uint16_t>(entry[2] | entry[3] << 8);
    uint16_t length = static_cast<uint16_t>(entry[4] | entry[5] << 8);
    placing.place(sorted[i], type, length, {entry + kArenaEntry, size});
  }
  for (size_t k = 0; k < runs_.size(); ++k) {
    uint64_t& at = cursor_[k];
    while (at < runs_[k].end && (keyAt(at) >> 48) < end) ++at;
  }
  return 1;
}

bool CellIndex::placeRowMerged(uint32_t row, BlockReader& records, Placing& placing) {
  std::vector<uint64_t> begins, ends;
  std::vector<uint32_t> runOf;  // the run of each stream
  for (size_t k = 0; k < runs_.size(); ++k) {
    uint64_t at = cursor_[k], stop = at;
    while (stop < runs_[k].end && (keyAt(stop) >> 48) == row) ++stop;
    if (stop == at) continue;
    // A chunk put in order of rows only: the row's keys in it are sorted now. A run never
    // crosses a chunk, so they lie together.
    uint64_t* first = &chunks_[at >> kChunkBits][at & (kChunk - 1)];
    std::sort(first, first + (stop - at));
    begins.push_back(at);
    ends.push_back(stop);
    runOf.push_back(static_cast<uint32_t>(k));
  }
  std::vector<uint16_t> hints(begins.size(), BlockReader::kNoHint);
  Merge merge(chunks_, begins, ends, kChunkBits);
  uint32_t run, nextRun;
  for (uint64_t key = merge.next(run); key != kDone; key = merge.next(run)) {
    uint64_t ahead = merge.peek(nextRun);
    if (ahead != kDone) records.prefetch(Placing::offsetOf(ahead), hints[nextRun]);
    if (!placing.fetch(key, records, hints[run])) return false;
  }
  for (size_t i = 0; i < runOf.size(); ++i) cursor_[runOf[i]] = ends[i];
  return true;
}

}  // namespace tabrix
