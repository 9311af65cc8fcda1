// Pieces of a worksheet read at any offset, for a reading that takes records where they
// lie rather than in file order. The bytes come through a fixed set of blocks, the least
// recently used one given up for the next: a sheet stored column by column is read in as
// many streams as it has columns, each block read once; a sheet in random order is read
// correctly with the same memory, only with more reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "platform/byte_source.h"

namespace tabrix {

class BlockReader {
 public:
  static constexpr size_t kBlockSize = 4096;
  static constexpr size_t kBlocks = 1024;  // 4 MiB in all, taken only as blocks are used
  // The most bytes one piece() brings together: a record header and the most of its data
  // that a record's handler looks at.
  static constexpr size_t kMaxPiece = 4 + ByteSource::kMaxLook;
  static_assert(kMaxPiece <= kBlockSize, "a piece spans at most two blocks");

  // Reads from `source` through readAt(). The first `mustHave` bytes were there when the
  // source was read front to back: a read that finds fewer is an error, not the end.
  BlockReader(ByteSource& source, uint64_t mustHave);
  BlockReader(const BlockReader&) = delete;
  BlockReader& operator=(const BlockReader&) = delete;

  // The bytes from `offset` on, n of them (n <= kMaxPiece), fewer only where the bytes
  // end; valid until the next call. Empty once a read has failed: error() then tells why.
  std::span<const uint8_t> piece(uint64_t offset, size_t n);

  // 0, or the errno value of the first read that failed (ENODATA: bytes below mustHave
  // were gone). After an error every piece is empty.
  int error() const { return error_; }
  // How many blocks have been read from the source (each a readAt call).
  uint64_t blockReads() const { return blockReads_; }

 private:
  static constexpr uint16_t kNone = 0xFFFF;
  static constexpr size_t kTableSize = 2 * kBlocks;  // open addressing, half full at most
  static_assert(kBlocks < kNone, "slot numbers fit 16 bits");

  // The slot that holds block `number`, read now if it is not at hand; kNone on an error.
  uint16_t slotOf(uint64_t number);
  uint16_t load(uint64_t number);
  size_t find(uint64_t number) const;  // its table position, or that of the empty entry
  void forget(uint16_t slot);          // takes the slot's block out of the table
  void unlink(uint16_t slot);
  void pushFront(uint16_t slot);
  const uint8_t* blockData(uint16_t slot) const {
    return blocks_.get() + size_t{slot} * kBlockSize;
  }

  struct Slot {
    uint64_t number = 0;  // the block it holds: bytes from number * kBlockSize on
    uint32_t size = 0;    // how many of them the source had
    uint16_t prev = kNone, next = kNone;  // the use order, most recent first
  };

  ByteSource& source_;
  uint64_t mustHave_;
  int error_ = 0;
  uint64_t blockReads_ = 0;
  std::unique_ptr<uint8_t[]> blocks_;  // kBlocks blocks, not cleared: each is read before use
  std::unique_ptr<Slot[]> slots_;
  std::unique_ptr<uint16_t[]> table_;  // block number's hash -> slot, kNone where empty
  uint16_t used_ = 0;                  // slots handed out so far
  uint16_t newest_ = kNone, oldest_ = kNone;
  uint8_t across_[kMaxPiece];  // a piece that runs over a block's end, put together
};

}  // namespace tabrix
