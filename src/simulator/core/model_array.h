#pragma once

// One array of the simulator's shared model state.
//
// The simulator's routines number nodes, connections, layers and periods from
// 1 (LAST_NODE_IN_LAYER alone from 0), so the array is indexed with its own
// first index through operator(): IA(n), LAST_NODE_IN_LAYER(0). operator[]
// and data() give plain 0-based access for loops and for the readers, which
// take std::span.
//
// Some fields are second handles on another field's storage (GRID_IA on IA,
// DRAWDOWN_REFERENCE on STRT): refer_to() makes such a handle. Storage is
// released when its last handle is released, so releasing a handle never
// frees storage that another field still uses, and releasing both never frees
// it twice.

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include "shell/large_pages.h"

namespace sim {

// The storage of the arrays. Most of them are allocated as zeros, and many
// (a value per node or per connection of a large model) are written once
// later or never during a run: fresh storage from calloc is zero already, so
// value-initialising an element writes nothing, and large arrays get large
// pages advised before their first write, whose page faults would otherwise
// cost more than the writing. Blocks of hundreds of megabytes are mapped
// from the system directly, whose fresh pages are zero too, so that no heap
// allocator writes their zeros. A model_array never shrinks and regrows its
// storage, the one case where skipped zeros would show old values.
template <class T>
struct zeroed_storage_allocator {
  static_assert(std::is_arithmetic_v<T>, "model arrays hold numbers");
  using value_type = T;
  zeroed_storage_allocator() = default;
  template <class U>
  zeroed_storage_allocator(const zeroed_storage_allocator<U>&) noexcept {}

  T* allocate(std::size_t count) {
    if (count > max_size()) throw std::bad_alloc();
    if (mapped(count)) {
      void* storage = map_zeroed_block(count * sizeof(T));
      if (storage == nullptr) throw std::bad_alloc();
      return static_cast<T*>(storage);
    }
    void* storage = std::calloc(count == 0 ? 1 : count, sizeof(T));
    if (storage == nullptr) throw std::bad_alloc();
    advise_large_pages(storage, count * sizeof(T));
    return static_cast<T*>(storage);
  }
  void deallocate(T* storage, std::size_t count) noexcept {
    if (mapped(count))
      release_mapped_block(storage, count * sizeof(T));
    else
      std::free(storage);
  }
  static constexpr std::size_t max_size() noexcept { return static_cast<std::size_t>(-1) / sizeof(T); }

  template <class U>
  void construct(U*) noexcept {}
  template <class U, class... Args>
  void construct(U* at, Args&&... args) {
    ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
  }

  template <class U>
  bool operator==(const zeroed_storage_allocator<U>&) const noexcept {
    return true;
  }

 private:
  static bool mapped(std::size_t count) noexcept { return count >= mapped_block_bytes / sizeof(T); }
};

template <class T>
class model_array {
  using storage_vector = std::vector<T, zeroed_storage_allocator<T>>;

 public:
  model_array() = default;

  // New storage of `count` elements, all `value`, indexed from `first_index`.
  // Any earlier storage of this handle is released first.
  void allocate(std::size_t count, T value = T{}, std::ptrdiff_t first_index = 1) {
    const T zero{};
    if (std::memcmp(&value, &zero, sizeof(T)) == 0) {
      storage_ = std::make_shared<storage_vector>(count);
    } else {
      storage_ = std::make_shared<storage_vector>(count, value);
    }
    first_ = first_index;
  }

  // Makes this handle share the other's storage and first index.
  void refer_to(const model_array& other) {
    storage_ = other.storage_;
    first_ = other.first_;
  }

  // Drops this handle; the storage goes when no other handle holds it.
  void release() {
    storage_.reset();
    first_ = 1;
  }

  bool allocated() const { return storage_ != nullptr; }
  bool shares_storage_with(const model_array& other) const {
    return storage_ != nullptr && storage_ == other.storage_;
  }
  // True when this handle owns its storage alone (no other field refers to it).
  bool sole_owner() const { return storage_ != nullptr && storage_.use_count() == 1; }

  std::size_t size() const { return storage_ ? storage_->size() : 0; }
  bool empty() const { return size() == 0; }
  std::ptrdiff_t first_index() const { return first_; }
  // Index of the last element in the array's own numbering.
  std::ptrdiff_t last_index() const { return first_ + static_cast<std::ptrdiff_t>(size()) - 1; }
  bool in_range(std::ptrdiff_t i) const { return i >= first_ && i <= last_index(); }

  // Element by the array's own numbering (from 1 unless allocated otherwise).
  T& operator()(std::ptrdiff_t i) {
    assert(in_range(i));
    return (*storage_)[static_cast<std::size_t>(i - first_)];
  }
  const T& operator()(std::ptrdiff_t i) const {
    assert(in_range(i));
    return (*storage_)[static_cast<std::size_t>(i - first_)];
  }

  // Element by 0-based position.
  T& operator[](std::size_t i) {
    assert(i < size());
    return (*storage_)[i];
  }
  const T& operator[](std::size_t i) const {
    assert(i < size());
    return (*storage_)[i];
  }

  T* data() { return storage_ ? storage_->data() : nullptr; }
  const T* data() const { return storage_ ? storage_->data() : nullptr; }
  T* begin() { return data(); }
  T* end() { return data() + size(); }
  const T* begin() const { return data(); }
  const T* end() const { return data() + size(); }

  void fill(T value) {
    if (storage_) std::fill(storage_->begin(), storage_->end(), value);
  }

  std::span<T> span() { return {data(), size()}; }
  std::span<const T> span() const { return {data(), size()}; }
  operator std::span<T>() { return span(); }
  operator std::span<const T>() const { return span(); }

 private:
  std::shared_ptr<storage_vector> storage_;
  std::ptrdiff_t first_ = 1;
};

}  // namespace sim
