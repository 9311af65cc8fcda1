#include "platform/block_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tabrix {
namespace {

constexpr size_t kTableMask = 2 * BlockReader::kBlocks - 1;
static_assert((kTableMask & (kTableMask + 1)) == 0, "the table size is a power of two");

size_t hashOf(uint64_t number) {
  return static_cast<size_t>((number * 0x9E3779B97F4A7C15ull) >> 40) & kTableMask;
}

}  // namespace

BlockReader::BlockReader(ByteSource& source, uint64_t mustHave)
    : source_(source),
      mustHave_(mustHave),
      // Every piece starts below mustHave: the bytes past it that one can reach, and a
      // block that a piece runs on into, are all a smaller file needs.
      slotCount_(static_cast<uint16_t>(
          std::min<uint64_t>(kBlocks, (mustHave + kMaxPiece) / kBlockSize + 2))),
      blocks_(makeHugeArray<uint8_t>(size_t{slotCount_} * kBlockSize)),
      slots_(new Slot[slotCount_]),
      table_(new uint16_t[kTableSize]) {
  std::fill(table_.get(), table_.get() + kTableSize, kNone);
}

std::span<const uint8_t> BlockReader::pieceFrom(uint64_t number, size_t at, size_t n,
                                                uint16_t& hint) {
  n = std::min(n, kMaxPiece);
  if (error_) return {};
  uint16_t first = slotOf(number);
  if (first == kNone) return {};
  hint = first;
  size_t size = slots_[first].size;
  if (at >= size) return {};
  size_t here = size - at;
  if (here >= n) return {blockData(first) + at, n};
  if (size < kBlockSize) return {blockData(first) + at, here};  // the bytes end here
  // The piece runs on into the next block: its two parts are put together.
  std::memcpy(across_, blockData(first) + at, here);
  uint16_t second = slotOf(number + 1);
  if (second == kNone) return {};
  size_t more = std::min<size_t>(n - here, slots_[second].size);
  std::memcpy(across_ + here, blockData(second), more);
  hint = second;
  return {across_, here + more};
}

uint16_t BlockReader::slotOf(uint64_t number) {
  uint16_t slot = table_[find(number)];
  if (slot == kNone) return load(number);
  slots_[slot].used = true;
  return slot;
}

uint16_t BlockReader::load(uint64_t number) {
  uint16_t slot;
  if (filled_ < slotCount_) {
    slot = filled_++;
  } else {
    // The clock: a slot used since the hand last passed gets one more round.
    while (slots_[hand_].used) {
      slots_[hand_].used = false;
      hand_ = static_cast<uint16_t>((hand_ + 1) % slotCount_);
    }
    slot = hand_;
    hand_ = static_cast<uint16_t>((hand_ + 1) % slotCount_);
    forget(slot);
  }
  uint8_t* data = blocks_.get() + size_t{slot} * kBlockSize;
  ptrdiff_t got = readRange(number * kBlockSize, data, kBlockSize);
  if (got < 0) return kNone;
  slots_[slot].number = number;
  slots_[slot].size = static_cast<uint32_t>(got);
  slots_[slot].used = true;
  table_[find(number)] = slot;
  return slot;
}

ptrdiff_t BlockReader::readRange(uint64_t offset, uint8_t* dst, size_t n) {
  if (error_) return -1;
  ptrdiff_t got = source_.readAt(offset, dst, n);
  ++blockReads_;
  int error = 0;
  if (got < 0) error = errno ? errno : EIO;
  else if (static_cast<size_t>(got) < n && offset + static_cast<uint64_t>(got) < mustHave_)
    error = ENODATA;  // bytes read before are gone: the file was cut meanwhile
  if (!error) return got;
  error_ = error;
  // No block is at hand any more, so that no hint finds one.
  for (size_t i = 0; i < slotCount_; ++i) slots_[i] = Slot{};
  return -1;
}

size_t BlockReader::find(uint64_t number) const {
  size_t i = hashOf(number);
  while (table_[i] != kNone && slots_[table_[i]].number != number) i = (i + 1) & kTableMask;
  return i;
}

void BlockReader::forget(uint16_t slot) {
  size_t hole = find(slots_[slot].number);
  table_[hole] = kNone;
  // Entries after the hole that could not sit at their own place move up into it, so
  // that every entry stays reachable from its hash without a gap.
  for (size_t j = (hole + 1) & kTableMask; table_[j] != kNone; j = (j + 1) & kTableMask) {
    size_t home = hashOf(slots_[table_[j]].number);
    bool stays = hole < j ? (home > hole && home <= j) : (home > hole || home <= j);
    if (stays) continue;
    table_[hole] = table_[j];
    table_[j] = kNone;
    hole = j;
  }
}

}  // namespace tabrix
