/*
 * Appending fills raw storage one block at a time, and indexing splits a position into a block
 * number and an offset inside that block. Iterators hold the list and a position and go through
 * the same indexing on each access, so they stay usable across appends. Clearing frees the storage
 * under outstanding pointers and references. Positions are not checked, so callers keep them below
 * size().
 */
#pragma once
// A list of fixed-size records kept in large blocks that never move: a record's address stays
// valid while records are appended, as the call log's pointers need, and 100,000 records take
// their own bytes and a few blocks' headers instead of a small allocation for every few records.
// A block's room is touched only as records fill it.
#include <cstddef>
#include <iterator>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

template <typename T, std::size_t kBlockRecords = 4096>
class RecordBlocks {
  // clear() frees blocks without running destructors, so a record type that owns something would
  // leak it.
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>,
                "records are copied and dropped as bytes");
  // The plain operator new used for blocks guarantees no more than this alignment.
  static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);

 public:
  template <typename List, typename Value>
  class Iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = Value*;
    using reference = Value&;

    Iterator() = default;
    Iterator(List* list, std::size_t at) : list_(list), at_(at) {}
    reference operator*() const { return (*list_)[at_]; }
    pointer operator->() const { return &(*list_)[at_]; }
    reference operator[](difference_type n) const { return (*list_)[static_cast<std::size_t>(at_ + n)]; }
    Iterator& operator++() {
      ++at_;
      return *this;
    }
    Iterator operator++(int) {
      Iterator was = *this;
      ++at_;
      return was;
    }
    Iterator& operator--() {
      --at_;
      return *this;
    }
    Iterator operator--(int) {
      Iterator was = *this;
      --at_;
      return was;
    }
    // The sum is done signed so that a negative step works: from 5000, a step of -1000 gives 4000.
    Iterator& operator+=(difference_type n) {
      at_ = static_cast<std::size_t>(static_cast<difference_type>(at_) + n);
      return *this;
    }
    Iterator& operator-=(difference_type n) { return *this += -n; }
    friend Iterator operator+(Iterator it, difference_type n) { return it += n; }
    friend Iterator operator+(difference_type n, Iterator it) { return it += n; }
    friend Iterator operator-(Iterator it, difference_type n) { return it -= n; }
    friend difference_type operator-(const Iterator& a, const Iterator& b) {
      return static_cast<difference_type>(a.at_) - static_cast<difference_type>(b.at_);
    }
    // Comparisons look at the position alone, so they mean something only between iterators of the
    // same list.
    friend bool operator==(const Iterator& a, const Iterator& b) { return a.at_ == b.at_; }
    friend auto operator<=>(const Iterator& a, const Iterator& b) { return a.at_ <=> b.at_; }

   private:
    List* list_ = nullptr;
    std::size_t at_ = 0;
  };
  using iterator = Iterator<RecordBlocks, T>;
  using const_iterator = Iterator<const RecordBlocks, const T>;
  using reverse_iterator = std::reverse_iterator<iterator>;
  using const_reverse_iterator = std::reverse_iterator<const_iterator>;
  using value_type = T;
  using size_type = std::size_t;

  RecordBlocks() = default;
  RecordBlocks(const RecordBlocks&) = delete;
  RecordBlocks& operator=(const RecordBlocks&) = delete;

  void push_back(const T& record) {
    // True when every block is full, and also for an empty list (0 == 0). With 4096 records in one
    // block, the next append adds block 1 and lands at its offset 0. The argument may itself be a
    // record of this list, since growth leaves records in place.
    if (size_ == blocks_.size() * kBlockRecords)
      blocks_.emplace_back(static_cast<T*>(::operator new(kBlockRecords * sizeof(T))));
    ::new (static_cast<void*>(&(*this)[size_])) T(record);
    ++size_;
  }
  // Drops every record and gives the blocks back.
  void clear() {
    blocks_.clear();
    blocks_.shrink_to_fit();
    // Must be reset together with the blocks: a stale count would make the next append skip the
    // allocation and index a missing block.
    size_ = 0;
  }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // With the default block size, position 5000 is block 1, offset 904.
  T& operator[](std::size_t at) { return blocks_[at / kBlockRecords].get()[at % kBlockRecords]; }
  const T& operator[](std::size_t at) const { return blocks_[at / kBlockRecords].get()[at % kBlockRecords]; }
  T& front() { return (*this)[0]; }
  const T& front() const { return (*this)[0]; }
  // Needs a non-empty list: at size 0 the subtraction wraps to a huge position.
  T& back() { return (*this)[size_ - 1]; }
  const T& back() const { return (*this)[size_ - 1]; }

  iterator begin() { return {this, 0}; }
  iterator end() { return {this, size_}; }
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size_}; }
  reverse_iterator rbegin() { return reverse_iterator(end()); }
  reverse_iterator rend() { return reverse_iterator(begin()); }
  const_reverse_iterator rbegin() const { return const_reverse_iterator(end()); }
  const_reverse_iterator rend() const { return const_reverse_iterator(begin()); }

 private:
  // Pairs with the raw operator new in push_back; the default deleter would use a delete
  // expression on memory that no new expression made.
  struct Free {
    void operator()(T* block) const { ::operator delete(block); }
  };
  // When this vector grows, only the block pointers move.
  std::vector<std::unique_ptr<T, Free>> blocks_;
  std::size_t size_ = 0;
};
