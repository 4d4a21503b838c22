#pragma once

#include <cstddef>
#include <new>
#include <stdexcept>
#include <utility>

#include "cells/cell.h"

// One allocation for all the cells of a large model build: a million cells
// allocated one by one cost a million trips through malloc (and, on several
// threads, its arenas growing page by page under the address-space lock),
// while one block is mapped once and its pages are first touched by the
// threads that build the cells in it. The block only holds the storage: the
// flow model makes each cell in its slot with make(), keeps the pointers in
// `cells` as before and, when it releases its cells, destroys those in the
// block (holds()) instead of deleting them, before the block itself goes.
class cell_block {
 public:
  // Room for count cells of at most cell_size bytes each.
  cell_block(std::size_t count, std::size_t cell_size);
  ~cell_block();
  cell_block(const cell_block&) = delete;
  cell_block& operator=(const cell_block&) = delete;

  // Makes the cell of slot index (below count) and returns it.
  template <class Cell, class... Args>
  Cell* make(std::size_t index, Args&&... args) {
    static_assert(alignof(Cell) <= alignment);
    if (sizeof(Cell) > stride_ || index >= count_) throw std::logic_error("cell_block: no room for the cell");
    return ::new (static_cast<void*>(storage_ + index * stride_)) Cell(std::forward<Args>(args)...);
  }

  bool holds(const cls_cell* cell) const {
    const std::byte* at = reinterpret_cast<const std::byte*>(cell);
    return at >= storage_ && at < storage_ + stride_ * count_;
  }

  std::size_t stride() const { return stride_; }

 private:
  static constexpr std::size_t alignment = alignof(std::max_align_t);
  static std::size_t round_up(std::size_t size) { return (size + alignment - 1) / alignment * alignment; }

  std::size_t stride_;
  std::size_t count_;
  std::size_t mapped_ = 0;  // bytes mapped, 0 when the storage came from operator new
  std::byte* storage_;
};
