#include "contacts/card_number_index.h"

#include <bit>
#include <cstring>
#include <functional>

namespace {

constexpr uint8_t kLongKey = 255;
// Taken-out entries are dropped once there are at least so many and they outnumber the others.
constexpr std::size_t kCompactAfter = 1024;

}  // namespace

void CardNumberIndex::Clear() {
  // The room goes too: the next load or rebuild reserves what it needs.
  std::vector<Entry>().swap(entries_);
  std::vector<uint32_t>().swap(buckets_);
  std::string().swap(keys_);
  live_ = 0;
}

void CardNumberIndex::Reserve(std::size_t entries, std::size_t keyBytes) {
  entries_.reserve(entries);
  keys_.reserve(keyBytes);
  if (buckets_.size() < entries) Relink(std::bit_ceil(entries));
}

void CardNumberIndex::ShrinkToFit() {
  if (entries_.capacity() > entries_.size()) std::vector<Entry>(entries_).swap(entries_);
  // A copy holds exactly its bytes (a string's shrink_to_fit need not shrink).
  if (keys_.capacity() > keys_.size()) std::string(keys_).swap(keys_);
}

std::size_t CardNumberIndex::Hash(std::string_view key) { return std::hash<std::string_view>{}(key); }

void CardNumberIndex::AppendKey(std::string& keys, std::string_view key) {
  if (key.size() < kLongKey) {
    keys.push_back(static_cast<char>(key.size()));
  } else {
    keys.push_back(static_cast<char>(kLongKey));
    const auto length = static_cast<uint32_t>(key.size());
    keys.append(reinterpret_cast<const char*>(&length), sizeof length);
  }
  keys.append(key);
}

std::string_view CardNumberIndex::KeyAt(uint32_t entry) const {
  const char* p = keys_.data() + entries_[entry].key;
  std::size_t length = static_cast<uint8_t>(*p++);
  if (length == kLongKey) {
    uint32_t longLength;
    std::memcpy(&longLength, p, sizeof longLength);
    length = longLength;
    p += sizeof longLength;
  }
  return {p, length};
}

void CardNumberIndex::Relink(std::size_t buckets) {
  buckets_.assign(buckets, kNoEntry);
  if (buckets == 0) return;
  // Linked from the last entry to the first, each in front: every chain ends up in entry order.
  for (uint32_t e = static_cast<uint32_t>(entries_.size()); e-- > 0;) {
    if (!entries_[e].card) continue;
    uint32_t& head = buckets_[Hash(KeyAt(e)) & (buckets - 1)];
    entries_[e].next = head;
    head = e;
  }
}

uint32_t CardNumberIndex::Add(std::string_view key, CardInfo* card) {
  if (live_ + 1 > buckets_.size()) Relink(std::max<std::size_t>(16, buckets_.size() * 2));
  const auto e = static_cast<uint32_t>(entries_.size());
  entries_.push_back({card, static_cast<uint32_t>(keys_.size()), kNoEntry});
  AppendKey(keys_, key);
  ++live_;
  uint32_t* link = &buckets_[Hash(key) & (buckets_.size() - 1)];
  while (*link != kNoEntry) link = &entries_[*link].next;
  *link = e;
  return e;
}

std::size_t CardNumberIndex::Remove(uint32_t first, const CardInfo* card) {
  std::size_t removed = 0;
  for (uint32_t e = first; e < entries_.size() && entries_[e].card == card; ++e) {
    uint32_t* link = &buckets_[Hash(KeyAt(e)) & (buckets_.size() - 1)];
    while (*link != e) link = &entries_[*link].next;
    *link = entries_[e].next;
    entries_[e].card = nullptr;
    entries_[e].next = kNoEntry;
    --live_;
    ++removed;
  }
  return removed;
}

bool CardNumberIndex::WantsCompaction() const {
  const std::size_t out = entries_.size() - live_;
  return out >= kCompactAfter && out > live_;
}
