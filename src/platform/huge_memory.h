// Memory for large tables that are read all over rather than front to back (the blocks
// and keys of a second reading of a sheet out of row order). It is asked for in huge
// pages where the system offers them, so that the processor's address translation keeps
// up with hundreds of places in use at once; elsewhere it is plain memory. Pages are
// taken as they are first touched, as for any allocation.
#pragma once

#include <cstddef>
#include <memory>

namespace tabrix {

struct FreeHugeMemory {
  void operator()(void* p) const;
};

template <typename T>
using HugeArray = std::unique_ptr<T[], FreeHugeMemory>;

// Uninitialised room for n bytes, in huge pages from one huge page on unless `plain`;
// throws std::bad_alloc when there is none.
void* allocateHuge(size_t n, bool plain = false);

template <typename T>
HugeArray<T> makeHugeArray(size_t n, bool plain = false) {
  return HugeArray<T>(static_cast<T*>(allocateHuge(n * sizeof(T), plain)));
}

}  // namespace tabrix
