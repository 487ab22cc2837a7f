#pragma once
// The process-wide store of contact cards: it owns every card, keeps them in the data section
// "CardsInfo", gives card ids, and answers whose number a number is through an index of the
// cards' numbers in their comparable form. Every operation runs on the GUI thread; there is no
// lock.
//
// Editing a stored card: emit CardEvents::Modifying (card) before the change and
// CardEvents::Modified (card, kept) after it, also after a cancelled edit; the store re-indexes the
// card (behind other cards with the same numbers) and, when kept, marks the section modified and
// emits CardEvents::Changed.
#include <boost/signals2/connection.hpp>
#include <boost/signals2/signal.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <istream>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/singleton.h"
#include "contacts/card_info.h"
#include "contacts/card_number_index.h"

class CPhoneNumberAX;
class DataStore;
struct DataStoreRequest;

inline constexpr wchar_t kCardsSectionName[] = L"CardsInfo";
inline constexpr int32_t kCardsSectionVersion = 210;

// The most cards the contacts keep, eight times what the largest address book holds: an import
// that would take them past it is refused whole, so that a backup of the contacts always imports
// whole again.
inline constexpr std::size_t kMaxStoredCards = 200000;
// The largest contacts file the program writes and reads: those cards at 5 KB each on average,
// some twenty times a real card. A save of more fails as on a full disk, and a larger file is
// taken as damaged without being read.
inline constexpr std::uint64_t kMaxCardsFileBytes = std::uint64_t{1} << 30;

// The head of an old card file.
struct OldCardFileHeader {
  uint32_t count = 0;
  uint32_t nextId = 0;
};

// Reads an old card file: false when not even the head could be read. Otherwise each record
// present is handed over in order, at most the count of the head; a record cut short ends the
// reading. The count is never used to reserve memory. damaged, when given: whether the file is
// other than its head says (cut short, a record in part, bytes after the last record).
bool ReadOldCardFile(std::istream& in, OldCardFileHeader& header,
                     const std::function<void(const OldCardRecord&)>& onRecord, bool* damaged = nullptr);

// The archive of the version 200 and 210 files, root "Card" (code page 0 ANSI, 65001 UTF-8).
// Reading appends the cards with the loader's corrections: a missing or 0 id takes the next id, a
// class id of -1 becomes 0, the removed flag is cleared; nextId takes the file's "NextId" when it
// has one. Writing leaves out removed cards; false when the stream failed. damaged, when given:
// whether the stream read with damage (KeyValueArchive::Damaged).
void ReadCardArchive(std::istream& in, int codePage, std::vector<std::unique_ptr<CardInfo>>& cards, uint32_t& nextId,
                     bool* damaged = nullptr);
bool WriteCardArchive(std::ostream& out, int codePage, const std::vector<std::unique_ptr<CardInfo>>& cards,
                      uint32_t nextId);

class CardManager : public Singleton<CardManager> {
 public:
  using CardPtr = std::unique_ptr<CardInfo>;

  ~CardManager();

  // Asks the data-file store to load the section.
  bool Load();
  void MarkModified();
  // The section callback: load, save and drop (see the .cpp for the versions handled).
  bool OnDataRequest(DataStoreRequest& request);
  // Reads an old card file (an unreadable file loads as empty); true. damaged, when given: whether
  // the file read with damage.
  // A file larger than maxBytes is not read: it is damaged.
  bool LoadOldFile(const std::filesystem::path& path, bool* damaged = nullptr,
                   std::uint64_t maxBytes = kMaxCardsFileBytes);

  // ---- lookups: pointers owned by the store ----
  // Null for id 0; otherwise the first card with the id that is not removed (Trash or not).
  CardInfo* FindById(uint32_t cardId) const;
  // The card whose number this is: its comparable form, then the part before the last "#*pPfF",
  // and so on; cards in the Trash are skipped. Null for an empty number.
  CardInfo* FindByNumber(const std::string& number) const;
  // FindByNumber from a number already in comparable form.
  CardInfo* FindByComparable(std::string_view comparable) const;
  // Appends every card not in the Trash whose number has exactly this comparable form.
  std::size_t FindAllByNumber(CardList& list, const std::string& number) const;
  // Every card not removed whose name equals the name, sorted by name; an empty name gives 0 and
  // leaves the list alone.
  std::size_t FindByName(CardList& list, const std::wstring& name) const;
  // Whether another card not removed has the same category and name; inTrash tells whether that
  // card is in the Trash.
  bool FindByNameInClass(const CardInfo& card, bool& inTrash) const;
  void AppendCardsOfClass(int32_t classId, CardList& list, bool includeTrash) const;
  std::size_t GetTrashCards(CardList& list) const;
  // Cards of the type not in the Trash, sorted by name.
  std::size_t GetCardsOfType(CardList& list, CardType type) const;
  // Clears the list and fills it with every card (Trash and removed ones included; of the classes
  // given, when given) one of whose fields 0-19 is not empty and matches the keyword, sorted by
  // name. Defined in card_search.cpp.
  std::size_t Search(CardList& list, const std::wstring& keyword, const std::set<int32_t>* classes = nullptr) const;

  // ---- changes ----
  // Takes the card in every case. An empty name: false, the card is destroyed. Otherwise the card
  // gets the next id, is appended and indexed, the section is marked modified and
  // CardEvents::Added emitted.
  bool AddCard(CardPtr card);
  void IndexCard(CardInfo* card);
  void UnindexCard(const CardInfo* card);
  void RebuildIndex();
  // Takes removed cards out of the list and the index. The objects stay alive until the store
  // drops its data or is destroyed, since views and posted messages may still point at them.
  std::size_t PurgeRemovedCards();
  // Takes every card of an imported category (negative class id) out, emitting
  // CardEvents::Removed for each; the objects stay alive as with PurgeRemovedCards.
  void DeleteImportedCards();

  void OnCardModifying(const CardInfo* card);
  void OnCardModified(const CardInfo* card, bool kept);

  // The cards in list order (load order, then additions).
  const std::vector<CardPtr>& Cards() const { return cards_; }
  // How many of them are kept (not removed), the Trash included.
  std::size_t KeptCount() const;
  uint32_t NextId() const { return nextId_; }

 private:
  friend class Singleton<CardManager>;
  friend class CardManagerTestAccess;
  friend bool ServeCardsSection(DataStoreRequest& request);

  CardManager();
  // The number service gives the comparable form; the index is rebuilt after settingsChanged when
  // the nation or area code differ from those indexed. The store is asked to load, mark and drop.
  CardManager(const CPhoneNumberAX& numbers, boost::signals2::signal<void()>& settingsChanged, DataStore& store);

  bool LoadArchive(DataStoreRequest& request);
  bool SaveArchive(const DataStoreRequest& request) const;
  bool FileHoldsTheCards(const DataStoreRequest& request) const;
  void Drop();
  CardInfo* FirstOutsideTrash(std::string_view key) const;
  void OnSettingsChanged();
  void Retire(std::size_t position);
  // Makes the card one of this store's (added or loaded).
  void Adopt(CardInfo* card);
  bool Holds(const CardInfo* card) const { return card && card->store_ == this; }

  const CPhoneNumberAX& numbers_;
  DataStore& store_;
  std::vector<CardPtr> cards_;
  // Cards taken out of the list, kept alive for whoever still points at them.
  std::vector<CardPtr> retired_;
  uint32_t nextId_ = 1;
  CardNumberIndex index_;
  std::string numberText_;  // room for the number being indexed
  std::string indexedNation_;
  std::string indexedArea_;
  boost::signals2::scoped_connection modifyingConnection_;
  boost::signals2::scoped_connection modifiedConnection_;
  boost::signals2::scoped_connection settingsConnection_;
};

// The program's card store; the first call loads the section (unless it was loaded already, by
// the migration of older files).
CardManager& GetCardManager();

// Registers the section "CardsInfo" (version 210, in backups) with the program's data-file store.
void RegisterCardsInfoSection();

// Sorts by name in the collation order of the user-interface language: pinyin for "zh_CN", stroke
// order for "zh_TW", and for "en_US" Latin names first, then Chinese names in pinyin order. The
// order of equal names is not defined.
void SortCardsByName(CardList& list);

// A collator of card names for one catalog language ("zh_CN", "zh_TW", "en_US").
class CardNameCollator {
 public:
  explicit CardNameCollator(const std::string& catalogLanguage);
  ~CardNameCollator();
  CardNameCollator(const CardNameCollator&) = delete;
  CardNameCollator& operator=(const CardNameCollator&) = delete;

  void Sort(CardList& list) const;
  // <0, 0, >0.
  int Compare(const std::wstring& a, const std::wstring& b) const;

 private:
  std::string SortKey(const std::wstring& name) const;

  struct Impl;
  std::unique_ptr<Impl> impl_;
};
