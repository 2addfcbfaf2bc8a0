#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <memory>
#include <new>

namespace zun3 {

// An allocator for vectors that may grow to hundreds of megabytes (the
// children of a huge JSON array). Large blocks are mapped directly and asked
// for transparent huge pages: touching such a block page by page costs more
// than filling it. Small blocks come from the ordinary heap.
template <typename T>
struct LargeBlockAllocator {
  using value_type = T;
  static constexpr size_t kLargeBytes = 8u << 20;
  static constexpr size_t kHugePage = 2u << 20;

  LargeBlockAllocator() = default;
  template <typename U>
  LargeBlockAllocator(const LargeBlockAllocator<U>&) noexcept {}

  T* allocate(size_t n) {
    size_t bytes = n * sizeof(T);
    if (bytes < kLargeBytes) {
      return std::allocator<T>().allocate(n);
    }
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) {
      throw std::bad_alloc();
    }
    madvise(p, bytes, MADV_HUGEPAGE);
    return static_cast<T*>(p);
  }

  void deallocate(T* p, size_t n) noexcept {
    size_t bytes = n * sizeof(T);
    if (bytes < kLargeBytes) {
      std::allocator<T>().deallocate(p, n);
    } else {
      munmap(p, bytes);
    }
  }

  template <typename U>
  bool operator==(const LargeBlockAllocator<U>&) const noexcept {
    return true;
  }
};

}  // namespace zun3
