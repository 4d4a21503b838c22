#include "cells/cell_block.h"

#include <sys/mman.h>

#include "shell/large_pages.h"

namespace {

// Blocks from this size on are mapped on their own, in large pages where
// the system offers them: a model of a million cells would otherwise take
// a page fault for every 4 KiB of its cells when they are first written.
constexpr std::size_t large_block = std::size_t{1} << 22;
constexpr std::size_t large_page = std::size_t{1} << 21;

}  // namespace

cell_block::cell_block(std::size_t count, std::size_t cell_size) : stride_(round_up(cell_size)), count_(count) {
  const std::size_t bytes = stride_ * count_;
  if (bytes >= large_block) {
    const std::size_t length = (bytes + large_page - 1) / large_page * large_page;
    void* at = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (at != MAP_FAILED) {
      advise_large_pages(at, length);
      mapped_ = length;
      storage_ = static_cast<std::byte*>(at);
      return;
    }
  }
  storage_ = static_cast<std::byte*>(::operator new(bytes == 0 ? 1 : bytes, std::align_val_t(alignment)));
}

cell_block::~cell_block() {
  if (mapped_ != 0) {
    ::munmap(storage_, mapped_);
  } else {
    ::operator delete(storage_, std::align_val_t(alignment));
  }
}
