#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <stdexcept>
#include <utility>
#include <vector>

// Entries kept in storage the model gives them, the common part of a cell's
// face flows, its lists of cells and its outline's ring: once a model is
// built, every cell's entries of one kind lie in one block for the whole
// model (cells in index order), so a million cells do not each hold a heap block (with its header)
// per list, and walking the lists of neighbouring cells walks memory
// forward. An array without placed storage, or one that outgrows the room it
// was given, keeps its entries in a block of its own: writing never goes past
// the room, it only costs that cell its place in the model's block.
// Iterators and references last until the next change of size.
template <class Entry>
class placed_array {
 public:
  placed_array() = default;
  placed_array(const placed_array&) = delete;
  placed_array& operator=(const placed_array&) = delete;
  ~placed_array() { release(); }

  std::size_t size() const { return size_; }
  std::size_t capacity() const { return room_; }
  bool empty() const { return size_ == 0; }
  // Whether the entries lie in storage given by place() (not a block of the
  // cell's own).
  bool is_placed() const { return !owned_ && room_ > 0; }
  // Room for count entries without another allocation.
  void reserve(std::size_t count) {
    if (count > room_) regrow(count);
  }
  void clear() { size_ = 0; }
  // Empties the array and gives it room for count entries in a block of its
  // own: a placed array leaves the storage it was given untouched from now on.
  void clear_to_own_room(std::size_t count) {
    size_ = 0;
    if (!owned_) release();
    reserve(count);
  }

  // Moves the entries into room for `room` entries at storage (at least
  // size() of them), freeing the block of its own; the storage must outlive
  // the array's use of it.
  void place(Entry* storage, std::size_t room) {
    if (room < size_ || room > max_room)
      throw std::logic_error("placed_array::place: the room given does not fit the entries");
    if (storage != data_) std::copy(data_, data_ + size_, storage);
    release();
    data_ = storage;
    room_ = static_cast<std::uint32_t>(room) & max_room;
  }

 protected:
  static constexpr std::uint32_t max_room = 0x7fffffffu;

  // Room for one entry more: doubled (at least 4) when full.
  void make_room_for_one() {
    if (size_ == room_) regrow(size_ < 2 ? 4 : 2 * std::size_t{size_});
  }
  void regrow(std::size_t room) {
    if (room > max_room) throw std::length_error("placed_array: too many entries for one cell");
    auto* grown = new Entry[room];
    std::copy(data_, data_ + size_, grown);
    release();
    data_ = grown;
    room_ = static_cast<std::uint32_t>(room) & max_room;
    owned_ = 1;
  }
  void release() {
    if (owned_) delete[] data_;
    data_ = nullptr;
    owned_ = 0;
    room_ = 0;
  }

  Entry* data_ = nullptr;
  std::uint32_t size_ = 0;
  std::uint32_t room_ : 31 = 0;
  std::uint32_t owned_ : 1 = 0;
};

// A list of pointers with the part of a vector's interface its users need,
// in 16 bytes and in placed storage (a cell's lists of cells, the vertex
// ring of an outline).
template <class T>
class placed_list : public placed_array<T*> {
  using base = placed_array<T*>;
  using base::data_;
  using base::size_;

 public:
  using value_type = T*;
  using iterator = T**;
  using const_iterator = T* const*;
  using size_type = std::size_t;

  placed_list() = default;
  placed_list& operator=(std::initializer_list<T*> entries) {
    assign(entries.begin(), entries.end());
    return *this;
  }

  iterator begin() { return data_; }
  iterator end() { return data_ + size_; }
  const_iterator begin() const { return data_; }
  const_iterator end() const { return data_ + size_; }
  T** data() { return data_; }
  T* const* data() const { return data_; }
  T*& operator[](std::size_t i) { return data_[i]; }
  T* operator[](std::size_t i) const { return data_[i]; }
  T* front() const { return data_[0]; }
  T* back() const { return data_[size_ - 1]; }

  void push_back(T* entry) {
    this->make_room_for_one();
    data_[size_++] = entry;
  }
  void pop_back() { --size_; }
  iterator erase(const_iterator at) {
    const auto i = static_cast<std::size_t>(at - data_);
    std::copy(data_ + i + 1, data_ + size_, data_ + i);
    --size_;
    return data_ + i;
  }
  void assign(std::size_t count, T* entry) {
    this->clear();
    this->reserve(count);
    std::fill(data_, data_ + count, entry);
    size_ = static_cast<std::uint32_t>(count);
  }
  template <class It>
  void assign(It first, It last) {
    this->clear();
    this->reserve(static_cast<std::size_t>(std::distance(first, last)));
    for (; first != last; ++first) data_[size_++] = *first;
  }

  friend bool operator==(const placed_list& a, const placed_list& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }
  friend bool operator==(const placed_list& a, const std::vector<T*>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }
};


// A small map in key order over placed storage (a cell's face flows, its
// links to the cells above and below): Entry has `first` (the key) and
// `second` (the value); a missing key's value is value-initialised. Lookups
// search the sorted entries in place.
template <class Entry, class Key>
class placed_map : public placed_array<Entry> {
  using base = placed_array<Entry>;

 protected:
  using base::data_;
  using base::size_;

 public:
  using value_type = Entry;
  using iterator = Entry*;
  using const_iterator = const Entry*;
  using mapped_type = decltype(Entry::second);

  iterator begin() { return data_; }
  iterator end() { return data_ + size_; }
  const_iterator begin() const { return data_; }
  const_iterator end() const { return data_ + size_; }

  iterator find(const Key& key) { return data_ + locate(key); }
  const_iterator find(const Key& key) const { return data_ + locate(key); }
  std::size_t count(const Key& key) const { return locate(key) == size_ ? 0 : 1; }
  mapped_type& at(const Key& key) { return checked(find(key))->second; }
  const mapped_type& at(const Key& key) const { return checked(find(key))->second; }

  // The entry of key, made when missing.
  mapped_type& operator[](const Key& key) { return insert(key).first->second; }
  // Inserts key (its value initialised) unless it is there; the entry and
  // whether it was made.
  std::pair<iterator, bool> insert(const Key& key) {
    const std::size_t at = lower_bound(key);
    if (at < size_ && data_[at].first == key) return {data_ + at, false};
    this->make_room_for_one();
    std::copy_backward(data_ + at, data_ + size_, data_ + size_ + 1);
    data_[at] = Entry{key, {}};
    ++size_;
    return {data_ + at, true};
  }
  std::size_t erase(const Key& key) {
    const std::size_t at = locate(key);
    if (at == size_) return 0;
    std::copy(data_ + at + 1, data_ + size_, data_ + at);
    --size_;
    return 1;
  }

 private:
  std::size_t lower_bound(const Key& key) const {
    std::size_t lo = 0;
    std::size_t hi = size_;
    while (lo < hi) {
      const std::size_t mid = (lo + hi) / 2;
      if (std::less<Key>()(data_[mid].first, key)) lo = mid + 1;
      else hi = mid;
    }
    return lo;
  }
  std::size_t locate(const Key& key) const {
    const std::size_t at = lower_bound(key);
    return at < size_ && data_[at].first == key ? at : size_;
  }
  template <class It>
  It checked(It it) const {
    if (it == data_ + size_) throw std::out_of_range("placed_map::at: no such key");
    return it;
  }
};
