#include "platform/huge_memory.h"

#include <sys/mman.h>

#include <cstdlib>
#include <new>

namespace tabrix {
namespace {
constexpr size_t kHugePage = size_t{2} << 20;
}  // namespace

void* allocateHuge(size_t n, bool plain) {
  if (plain || n < kHugePage) {
    void* p = std::malloc(n ? n : 1);
    if (!p) throw std::bad_alloc();
    return p;
  }
  size_t rounded = (n + kHugePage - 1) / kHugePage * kHugePage;
  void* p = std::aligned_alloc(kHugePage, rounded);
  if (!p) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
  ::madvise(p, rounded, MADV_HUGEPAGE);  // advice only: plain pages where it is refused
#endif
  return p;
}

void FreeHugeMemory::operator()(void* p) const { std::free(p); }

}  // namespace tabrix
