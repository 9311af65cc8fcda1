#include "worksheet/cell_index.h"

#include <algorithm>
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
  template <typename KeyAt>
  Merge(std::vector<uint64_t> begins, std::vector<uint64_t> ends, KeyAt keyAt)
      : at_(std::move(begins)), end_(std::move(ends)) {
    while (width_ < at_.size()) width_ *= 2;
    heads_.assign(width_, kDone);
    for (size_t k = 0; k < at_.size(); ++k)
      if (at_[k] < end_[k]) heads_[k] = keyAt(at_[k]);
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

  // The next key in order, kDone after the last.
  template <typename KeyAt>
  uint64_t next(KeyAt keyAt) {
    uint32_t run = tree_[0];
    uint64_t key = heads_[run];
    if (key == kDone) return kDone;
    heads_[run] = ++at_[run] < end_[run] ? keyAt(at_[run]) : kDone;
    uint32_t winner = run;
    for (size_t node = (width_ + run) / 2; node >= 1; node /= 2) {
      if (heads_[tree_[node]] < heads_[winner]) std::swap(tree_[node], winner);
    }
    tree_[0] = winner;
    return key;
  }

 private:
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
    Cell at = cell;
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
  if (recordAt_ >= kOffsetLimit) {
    complete_ = false;
    return;
  }
  uint64_t key = static_cast<uint64_t>(cell.row) << 48 |
                 static_cast<uint64_t>(cell.column) << kOffsetBits | recordAt_;
  size_t inChunk = static_cast<size_t>(count_ & (kChunk - 1));
  if (inChunk == 0) {
    if (count_ > 0) endChunk();
    chunks_.push_back(std::unique_ptr<uint64_t[]>(new uint64_t[kChunk]));
    runStarts_.assign(1, 0);
  } else if (key < last_ && runStarts_.size() <= kMaxRunsPerChunk) {
    runStarts_.push_back(static_cast<uint32_t>(inChunk));
  }
  chunks_.back()[inChunk] = key;
  last_ = key;
  ++count_;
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
  std::vector<uint64_t> begins, ends;
  for (const Run& r : runs_) {
    begins.push_back(r.begin);
    ends.push_back(r.end);
  }
  runs_.clear();
  auto keyAt = [this](uint64_t i) { return this->keyAt(i); };
  Merge merge(std::move(begins), std::move(ends), keyAt);

  ColumnWidths widths;  // what layout records would change, if any lay there now
  RangeTable ranges;
  SilentConsole silent;
  AtKey atKey(sink);
  Sheet sheet{widths, ranges, atKey, silent};
  for (uint64_t key = merge.next(keyAt); key != kDone; key = merge.next(keyAt)) {
    uint64_t offset = key & (kOffsetLimit - 1);
    std::span<const uint8_t> header = records.piece(offset, 4);
    if (header.size() < 4) return false;
    uint16_t type = static_cast<uint16_t>(header[0] | header[1] << 8);
    uint16_t length = static_cast<uint16_t>(header[2] | header[3] << 8);
    std::span<const uint8_t> data =
        records.piece(offset + 4, std::min<size_t>(length, ByteSource::kMaxLook));
    if (records.error()) return false;
    atKey.row = static_cast<int16_t>(key >> 48);
    atKey.column = static_cast<int16_t>(key >> kOffsetBits & 0xFF);
    MemorySource bytes(data);
    dispatchRecord(bytes, type, length, sheet);
  }
  return true;
}

}  // namespace tabrix
