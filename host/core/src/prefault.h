// Mapping a buffer's pages ahead of a long write.
#pragma once

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace ombrel::core {

// Maps the pages of [begin, end) that are about to be written in one call, rather than taking one
// page fault after another while writing (costly on virtual machines). Only an optimisation:
// where the kernel cannot do it, the pages are simply faulted in as they are written.
inline void prefault(char* begin, char* end) {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
  static const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto first = (reinterpret_cast<std::uintptr_t>(begin) + page - 1) & ~(page - 1);
  const auto last = reinterpret_cast<std::uintptr_t>(end) & ~(page - 1);
  if (last > first && last - first >= (std::uintptr_t{1} << 20)) {
    madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
  }
#else
  (void)begin;
  (void)end;
#endif
}

}  // namespace ombrel::core
