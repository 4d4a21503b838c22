/*
 * Advises the kernel to back the whole 2 MiB pages of a range with large pages, and maps and
 * unmaps zeroed blocks that get this advice before their first use.
 */
#include "shell/large_pages.h"

#include <sys/mman.h>

#include <cstdint>

void advise_large_pages(void* data, std::size_t bytes) {
#ifdef MADV_HUGEPAGE
  constexpr std::uintptr_t page = std::uintptr_t{1} << 21;
  const std::uintptr_t begin = reinterpret_cast<std::uintptr_t>(data);
  // Rounds the start up and the end down, so neighbouring memory is untouched: 1 MiB to 5 MiB
  // leaves 2 to 4.
  const std::uintptr_t first = (begin + page - 1) & ~(page - 1);
  const std::uintptr_t last = (begin + bytes) & ~(page - 1);
  if (data == nullptr || last <= first) return;
  ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
  (void)data;
  (void)bytes;
#endif
}

void* map_zeroed_block(std::size_t bytes) {
  void* data = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (data == MAP_FAILED) return nullptr;
  advise_large_pages(data, bytes);
  return data;
}

void release_mapped_block(void* data, std::size_t bytes) {
  if (data != nullptr) ::munmap(data, bytes);
}
