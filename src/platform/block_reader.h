// Pieces of a worksheet read at any offset, for a reading that takes records where they
// lie rather than in file order. The bytes come through a fixed set of blocks; the next
// block read takes the place of one not used for a while (a clock sweep over the blocks).
// Interleaved streams of offsets each find their own blocks; offsets in no order are read
// correctly with the same memory, only with more reads. A reader that brings its own
// buffers (a window per stream, a sweep in order of offsets) reads through readRange(),
// with the same rules for errors.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "platform/byte_source.h"
#include "platform/huge_memory.h"

namespace tabrix {

class BlockReader {
 public:
  static constexpr size_t kBlockSize = 4096;
  // 4 MiB in all at most; a smaller file gets as many blocks as it can use.
  static constexpr size_t kBlocks = 1024;
  // The most bytes one piece() brings together: a record header and the most of its data
  // that a record's handler looks at.
  static constexpr size_t kMaxPiece = 4 + ByteSource::kMaxLook;
  static_assert(kMaxPiece <= kBlockSize, "a piece spans at most two blocks");

  // Reads from `source` through readAt(). The first `mustHave` bytes were there when the
  // source was read front to back: a read that finds fewer is an error, not the end.
  // Pieces are asked for from records that start there.
  BlockReader(ByteSource& source, uint64_t mustHave);
  BlockReader(const BlockReader&) = delete;
  BlockReader& operator=(const BlockReader&) = delete;

  // The bytes from `offset` on, n of them (n <= kMaxPiece), fewer only where the bytes
  // end; valid until the next call. Empty once a read has failed: error() then tells why.
  // `hint` is the caller's note of the block it used last (kNoHint at first): a reader
  // that keeps one for each stream of offsets it follows finds its block at once.
  std::span<const uint8_t> piece(uint64_t offset, size_t n, uint16_t& hint) {
    uint64_t number = offset / kBlockSize;
    size_t at = static_cast<size_t>(offset % kBlockSize);
    if (hint < slotCount_ && slots_[hint].number == number && at + n <= slots_[hint].size) {
      slots_[hint].used = true;
      return {blockData(hint) + at, n};
    }
    return pieceFrom(number, at, n, hint);
  }
  std::span<const uint8_t> piece(uint64_t offset, size_t n) {
    uint16_t hint = kNoHint;
    return piece(offset, n, hint);
  }
  // Starts bringing the bytes at `offset` into the processor's cache when they are at hand
  // in the block `hint` names; does nothing otherwise.
  void prefetch(uint64_t offset, uint16_t hint) const {
    if (hint < slotCount_ && slots_[hint].number == offset / kBlockSize)
      __builtin_prefetch(blockData(hint) + offset % kBlockSize);
  }
  static constexpr uint16_t kNoHint = 0xFFFF;

  // Reads n bytes from `offset` on straight into dst, past the blocks, for a reader that
  // sweeps the file in order of offsets; returns how many lie there (fewer only where the
  // bytes end), or -1 after a failed read, as for the blocks.
  ptrdiff_t readRange(uint64_t offset, uint8_t* dst, size_t n);

  // 0, or the errno value of the first read that failed (ENODATA: bytes below mustHave
  // were gone). After an error every piece is empty.
  int error() const { return error_; }
  // The bytes the source held when it was read front to back.
  uint64_t mustHave() const { return mustHave_; }
  // How many reads of the source there have been (each a readAt call).
  uint64_t blockReads() const { return blockReads_; }

 private:
  static constexpr uint16_t kNone = kNoHint;
  static constexpr size_t kTableSize = 2 * kBlocks;  // open addressing, half full at most
  static_assert(kBlocks < kNone, "slot numbers fit 16 bits");

  std::span<const uint8_t> pieceFrom(uint64_t number, size_t at, size_t n, uint16_t& hint);
  // The slot that holds block `number`, read now if it is not at hand; kNone on an error.
  uint16_t slotOf(uint64_t number);
  uint16_t load(uint64_t number);
  size_t find(uint64_t number) const;  // its table position, or that of the empty entry
  void forget(uint16_t slot);          // takes the slot's block out of the table
  const uint8_t* blockData(uint16_t slot) const {
    return blocks_.get() + size_t{slot} * kBlockSize;
  }

  struct Slot {
    uint64_t number = ~uint64_t{0};  // the block it holds: bytes from number * kBlockSize
    uint32_t size = 0;               // how many of them the source had
    bool used = false;               // used since the clock hand last passed
  };

  ByteSource& source_;
  uint64_t mustHave_;
  int error_ = 0;
  uint64_t blockReads_ = 0;
  uint16_t slotCount_;         // blocks kept at once, kBlocks at most
  HugeArray<uint8_t> blocks_;  // the blocks, not cleared: each is read before use
  std::unique_ptr<Slot[]> slots_;
  std::unique_ptr<uint16_t[]> table_;  // block number's hash -> slot, kNone where empty
  uint16_t filled_ = 0;                // slots handed out so far
  uint16_t hand_ = 0;                  // the clock hand: the next slot to look at
  uint8_t across_[kMaxPiece];  // a piece that runs over a block's end, put together
};

}  // namespace tabrix
