#pragma once
// The card store's index of numbers: for every indexed number its comparable form and its card,
// in the order indexed. The keys share one buffer and the entries one array, chained by the hash
// of their key, so that indexing a card allocates nothing of its own. A card's entries are added
// together and stay together; an entry taken out is unlinked at once and its room given back
// when such entries make up half of the array.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CardInfo;

class CardNumberIndex {
 public:
  static constexpr uint32_t kNoEntry = UINT32_MAX;

  // Empties the index and gives its room back.
  void Clear();
  // Room for so many entries and key bytes, allocated once.
  void Reserve(std::size_t entries, std::size_t keyBytes);
  // Gives back the room a load or a rebuild reserved beyond what it took.
  void ShrinkToFit();

  // Adds an entry behind every entry of the same key; returns its position.
  uint32_t Add(std::string_view key, CardInfo* card);
  // Takes out the entries of card from position first on (the entries one Add after another made
  // for it). Returns how many.
  std::size_t Remove(uint32_t first, const CardInfo* card);

  // The cards of the key in the order indexed, until visit answers true; that card, or null.
  template <typename Visit>
  CardInfo* FindFirst(std::string_view key, Visit visit) const {
    if (buckets_.empty()) return nullptr;
    for (uint32_t e = buckets_[Hash(key) & (buckets_.size() - 1)]; e != kNoEntry; e = entries_[e].next)
      if (KeyAt(e) == key && visit(entries_[e].card)) return entries_[e].card;
    return nullptr;
  }

  // Entries in the index.
  std::size_t Size() const { return live_; }
  // Whether entries taken out make up so much of the array that Compact should run.
  bool WantsCompaction() const;
  // Moves the entries left together, in their order; moved (card, new first position) is called
  // for the first entry of each card.
  template <typename Moved>
  void Compact(Moved moved) {
    std::vector<Entry> entries;
    entries.reserve(live_);
    std::string keys;
    keys.reserve(keys_.size());
    const CardInfo* previous = nullptr;
    for (uint32_t e = 0; e < entries_.size(); ++e) {
      CardInfo* card = entries_[e].card;
      if (!card) {
        previous = nullptr;
        continue;
      }
      const auto at = static_cast<uint32_t>(entries.size());
      if (card != previous) moved(card, at);
      previous = card;
      entries.push_back({card, static_cast<uint32_t>(keys.size()), kNoEntry});
      AppendKey(keys, KeyAt(e));
    }
    entries_ = std::move(entries);
    keys_ = std::move(keys);
    Relink(buckets_.size());
  }

 private:
  struct Entry {
    CardInfo* card;  // null: taken out
    uint32_t key;    // position of the key's length in keys_
    uint32_t next;   // the next entry of the same bucket, in the order indexed
  };

  static std::size_t Hash(std::string_view key);
  static void AppendKey(std::string& keys, std::string_view key);
  std::string_view KeyAt(uint32_t entry) const;
  // Links every entry present into a table of so many buckets (a power of two), in entry order.
  void Relink(std::size_t buckets);

  std::vector<Entry> entries_;
  std::vector<uint32_t> buckets_;  // first entry of each bucket
  std::string keys_;               // each key: its length (one byte, or 255 and four bytes), then its bytes
  std::size_t live_ = 0;
};
