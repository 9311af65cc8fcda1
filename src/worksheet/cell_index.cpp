#include "worksheet/cell_index.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "rows/column_widths.h"
#include "rows/range_table.h"

namespace tabrix {
namespace {

constexpr uint64_t kDone = std::numeric_limits<uint64_t>::max();  // above every key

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

// The console of the placing: the fault reports were shown while the keys were made.
class SilentConsole final : public Console {
 public:
  void startDialogue() override {}
  void show(std::string_view) override {}
  int readKey() override { return -1; }
  std::optional<std::string> readWord(bool) override { return std::nullopt; }
  void fail(std::string_view) override {}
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
  add(cell.row, cell.column, recordAt_, cell.type == kTypeFormula && bits == 0);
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
    uint64_t* keys = chunks_.back().get();
    std::sort(keys, keys + n);
    runs_.push_back({base, base + n});
  } else {
    for (size_t i = 0; i < runStarts_.size(); ++i) {
      size_t end = i + 1 < runStarts_.size() ? runStarts_[i + 1] : n;
      runs_.push_back({base + runStarts_[i], base + end});
    }
  }
  runStarts_.clear();
}

bool CellIndex::placeSorted(BlockReader& records, CellSink& sink) {
  if (count_ == 0) return true;
  if (!runStarts_.empty()) endChunk();

  ColumnWidths widths;  // what layout records would change, if any lay there now
  RangeTable ranges;
  SilentConsole silent;
  AtKey atKey(sink);
  Sheet sheet{widths, ranges, atKey, silent};
  auto offsetOf = [](uint64_t key) { return key >> 1 & (kOffsetLimit - 1); };
  std::vector<uint16_t> hints(runs_.size(), BlockReader::kNoHint);  // a block for each run
  auto place = [&](uint64_t key, uint32_t run) {
    uint64_t offset = offsetOf(key);
    uint16_t& hint = hints[run];
    // The run's next record most likely follows this one: its turn comes a round later.
    records.prefetch(offset + 64, hint);
    std::span<const uint8_t> header = records.piece(offset, 4, hint);
    if (header.size() < 4) return false;
    uint16_t type = static_cast<uint16_t>(header[0] | header[1] << 8);
    uint16_t length = static_cast<uint16_t>(header[2] | header[3] << 8);
    std::span<const uint8_t> data =
        records.piece(offset + 4, std::min<size_t>(length, ByteSource::kMaxLook), hint);
    if (records.error()) return false;
    atKey.row = static_cast<int16_t>(key >> 48);
    atKey.column = static_cast<int16_t>(key >> 40 & 0xFF);
    Cell cell;
    if (type == kTypeFormula && readFormulaCell(data, cell)) {
      if (key & 1) cell.value = 0.0;  // as the screen left it
      atKey.placeCell(cell);
    } else {
      MemorySource bytes(data);
      dispatchRecord(bytes, type, length, sheet);
    }
    return true;
  };

  if (runs_.size() <= kMaxRowRuns && maxRowKeys_ <= kMaxRowKeys) {
    // Row by row: each run gives the keys at its head that lie in the row, in the order
    // of the runs. Stored column by column, that is already the order of the row; a row
    // whose keys come otherwise is sorted on its own.
    struct Cursor {
      uint64_t at, end;
      uint32_t run;
    };
    std::vector<Cursor> live;
    uint64_t row = kDone;
    for (uint32_t k = 0; k < runs_.size(); ++k) {
      live.push_back({runs_[k].begin, runs_[k].end, k});
      row = std::min(row, keyAt(runs_[k].begin) >> 48);
    }
    std::vector<std::pair<uint64_t, uint32_t>> keys;  // the row's keys and their runs
    keys.reserve(maxRowKeys_);
    while (!live.empty()) {
      keys.clear();
      uint64_t next = kDone;
      bool ended = false;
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
        if (i + 2 < keys.size())
          records.prefetch(offsetOf(keys[i + 2].first), hints[keys[i + 2].second]);
        if (!place(keys[i].first, keys[i].second)) return false;
      }
      row = next;
    }
    return true;
  }

  std::vector<uint64_t> begins, ends;
  for (const Run& r : runs_) {
    begins.push_back(r.begin);
    ends.push_back(r.end);
  }
  Merge merge(chunks_, std::move(begins), std::move(ends), kChunkBits);
  uint32_t run, nextRun;
  for (uint64_t key = merge.next(run); key != kDone; key = merge.next(run)) {
    uint64_t ahead = merge.peek(nextRun);
    if (ahead != kDone) records.prefetch(offsetOf(ahead), hints[nextRun]);
    if (!place(key, run)) return false;
  }
  return true;
}

}  // namespace tabrix
