#pragma once

#include <cstddef>
#include <vector>

// Large arrays of a model build (a million cells' elevations, connections,
// outline records) are written once right after they are allocated, and on
// a virtual machine every 4 KiB page of them first costs a fault that can
// take longer than filling the page. Asking for large pages before the
// first write turns a few hundred of those faults into one.

// Advises the whole 2 MiB pages inside [data, data + bytes) to be backed by
// large pages where the system offers them; an advice only, never an error.
void advise_large_pages(void* data, std::size_t bytes);

// Very large blocks of zeros (a table sized by a declared count of which a
// few entries are used) come straight from the system: fresh pages are zero
// and cost nothing until written. A heap allocator may instead write every
// zero itself (a checking allocator does), which for a block of gigabytes
// takes minutes. Blocks below the size go to calloc as before.
inline constexpr std::size_t mapped_block_bytes = std::size_t{256} << 20;

// A zeroed block of `bytes` (at least mapped_block_bytes) from the system, or
// nullptr when the system refuses it; release it with release_mapped_block
// and the same size.
void* map_zeroed_block(std::size_t bytes);
void release_mapped_block(void* data, std::size_t bytes);

// Reserves room for count values and advises large pages for it before any
// value is written; call it on an empty vector, then fill it.
template <class T>
void reserve_large(std::vector<T>& values, std::size_t count) {
  values.reserve(count);
  advise_large_pages(values.data(), values.capacity() * sizeof(T));
}
