#include "contacts/card_manager.h"
#include "contacts/call_log_card_store.h"
#include "contacts/old_record_file.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstring>
#include <mutex>
#include <sstream>

#include "app/archive.h"
#include "app/data_store.h"
#include "app/decimal_text.h"
#include "app/signals.h"
#include "app/text.h"
#include "media/phone_number.h"
#include "platform/paths/file_io.h"

namespace {

constexpr std::string_view kSuffixChars = "#*pPfF";

// Id 0 means "no id yet": a next id of 0 (a file said so, or the count wrapped) gives 1 instead.
uint32_t TakeNextId(uint32_t& nextId) {
  if (nextId == 0) nextId = 1;
  return nextId++;
}

// The name of the card node at a position: "0", "1", ... (into room that is reused).
const std::wstring& NodeName(uint32_t position, std::wstring& name) {
  char digits[10];
  const auto end = std::to_chars(digits, digits + sizeof digits, position).ptr;
  name.assign(digits, end);
  return name;
}

// The program's store while it lives; once destroyed, requests of the data-file store (which may
// outlive it) are refused.
std::atomic<CardManager*> g_programStore{nullptr};
std::atomic<bool> g_programStoreGone{false};

// The items of one card node, in their order in the file; position is written before company.
// The items are made once per file and pointed at each card in turn, so that a file of
// thousands of cards does not build thousands of item names; the texts pass through one unpacked
// set that every card reuses.
class CardItems {
 public:
  CardItems() {
    CardInfo prototype;
    cardId_ = MakeArchiveItemInt(L"cardid", prototype.cardId);
    classId_ = MakeArchiveItemInt(L"c_classid", prototype.classId);
    trash_ = MakeArchiveItemBool(L"c_delflag", prototype.trash);
    type_ = MakeArchiveItemString(L"c_cardtype", typeName_);
    smsIndex_ = MakeArchiveItemInt(L"c_smsrecvindex", prototype.smsRecvIndex);
    for (int f = 0; f < kCardFieldCount; ++f) {
      const std::wstring key(GetCardFieldKey(f));
      if (f == kFieldName)
        fields_[0] = MakeArchiveItemString(key, name_);
      else if (IsNumberField(f))
        fields_[static_cast<std::size_t>(f)] =
            MakeArchiveItemString(key, texts_.numbers[static_cast<std::size_t>(f - kFirstNumberField)]);
      else
        fields_[static_cast<std::size_t>(f)] =
            MakeArchiveItemString(key, texts_.texts[static_cast<std::size_t>(f - kFieldMsn)]);
    }
    for (std::size_t i = 0; i < custom_.size(); ++i)
      custom_[i] = MakeArchiveItemString(L"c_customvalue" + std::to_wstring(i + 1), texts_.customValues[i]);
  }

  // Reads the node's items into the card, then the items nobody asked for into its extra items.
  void Load(KeyValueArchive& node, CardInfo& card) {
    texts_.Clear();
    name_.clear();
    Exchange(node, card);
    node.ReadExtraItems(texts_.extraItems);
    card.name = name_;  // a copy takes only the room the name needs
    card.SetTexts(texts_);
  }

  void Save(KeyValueArchive& node, const CardInfo& card) {
    card.GetTexts(texts_);
    name_ = card.name;
    // Saving reads the fields only.
    Exchange(node, const_cast<CardInfo&>(card));
    node.WriteExtraItems(texts_.extraItems);
  }

 private:
  void Exchange(KeyValueArchive& node, CardInfo& card) {
    const bool saving = node.IsSaving();
    auto wide = [&](ArchiveItem& item) {
      if (saving)
        node.SaveWideString(item);
      else
        node.LoadWideString(item);
    };
    cardId_.field = &card.cardId;
    node.ExchangeUInt(cardId_);
    classId_.field = &card.classId;
    node.ExchangeUInt(classId_);
    trash_.field = &card.trash;
    node.ExchangeBool(trash_);
    ExchangeType(node, card);
    wide(fields_[kFieldName]);
    for (int f = kFirstNumberField; f <= kLastNumberField; ++f)
      node.ExchangeAnsiString(fields_[static_cast<std::size_t>(f)]);
    static constexpr int kTextOrder[] = {kFieldMsn,      kFieldQq,       kFieldSkype,           kFieldEmail,
                                         kFieldHomepage, kFieldPosition, kFieldCompany,         kFieldCompanyAddress,
                                         kFieldCompanyPostcode, kFieldHomeAddress, kFieldHomePostcode, kFieldMemo};
    for (int f : kTextOrder) wide(fields_[static_cast<std::size_t>(f)]);
    smsIndex_.field = &card.smsRecvIndex;
    node.ExchangeInt(smsIndex_);
    for (ArchiveItem& item : custom_) wide(item);
  }

 private:
  // Saved by name; loaded by name, or as a decimal number, read whole, that is a known type.
  // Anything else leaves the type as it is.
  void ExchangeType(KeyValueArchive& node, CardInfo& card) {
    if (node.IsSaving()) {
      const auto& names = GetCardTypeNames();
      auto found = names.find(card.cardType);
      typeName_ = found != names.end() ? found->second : names.begin()->second;
      node.SaveWideString(type_);
      return;
    }
    typeName_.clear();
    if (!node.LoadWholeWideString(type_)) return;
    const auto& values = GetCardTypeValues();
    if (auto found = values.find(typeName_); found != values.end()) {
      card.cardType = static_cast<CardType>(found->second);
      return;
    }
    const bool digits = std::all_of(typeName_.begin(), typeName_.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; });
    if (!digits) return;
    const auto value = decimal_text::Parse(std::string(typeName_.begin(), typeName_.end()), INT32_MIN, INT32_MAX);
    if (value && GetCardTypeNames().count(static_cast<int32_t>(*value))) card.cardType = static_cast<CardType>(*value);
  }

  ArchiveItem cardId_, classId_, trash_, type_, smsIndex_;
  std::array<ArchiveItem, kCardFieldCount> fields_;
  std::array<ArchiveItem, 4> custom_;
  std::wstring typeName_;
  std::wstring name_;
  CardInfo::Texts texts_;
};

}  // namespace

// ---- the old card file ----

bool ReadOldCardFile(std::istream& in, OldCardFileHeader& header,
                     const std::function<void(const OldCardRecord&)>& onRecord, bool* damaged) {
  return ReadOldRecordFile(in, header, onRecord, damaged);
}

// ---- lifecycle ----

CardManager::CardManager() : CardManager(GetPhoneNumberAX(), SettingsChangedSignal(), DataStore::Instance()) {
  g_programStore = this;
}

CardManager::CardManager(const CPhoneNumberAX& numbers, boost::signals2::signal<void()>& settingsChanged,
                         DataStore& store)
    : numbers_(numbers), store_(store) {
  CardEvents& events = GetCardEvents();
  modifyingConnection_ = events.Modifying.connect([this](const CardInfo* card) { OnCardModifying(card); });
  modifiedConnection_ =
      events.Modified.connect([this](const CardInfo* card, bool kept) { OnCardModified(card, kept); });
  // Connected after the number service took the new codes, so that it is asked for the new form.
  settingsConnection_ = settingsChanged.connect([this] { OnSettingsChanged(); });
  indexedNation_ = numbers_.GetLocalNationCode();
  indexedArea_ = numbers_.GetLocalAreaCode();
}

CardManager::~CardManager() {
  // Nothing is saved here (the program's end sequence saves); the section is only dropped.
  store_.Unload(kCardsSectionName);
  if (!cards_.empty() || !retired_.empty()) Drop();
  if (g_programStore == this) {
    g_programStoreGone = true;
    g_programStore = nullptr;
  }
}

bool CardManager::Load() { return store_.Load(kCardsSectionName); }

void CardManager::MarkModified() { store_.MarkModified(kCardsSectionName); }

// version 100, 150: the old card file (load only); 200, 201 (ANSI) and 210 (UTF-8): the archive.
bool CardManager::OnDataRequest(DataStoreRequest& request) {
  const int32_t version = request.version;
  const bool oldFile = version == 100 || version == 150;
  const bool archive = version == 200 || version == 201 || version == 210;
  switch (request.operation) {
    case OpLoad: {
      const std::size_t before = cards_.size();
      bool loaded = false;
      if (oldFile) {
        LoadOldFile(std::filesystem::path(request.path.Native()), &request.damaged,
                    std::min(request.maxBytes, kMaxCardsFileBytes));
        GetCardEvents().Loaded();
        loaded = true;
      } else {
        loaded = archive && LoadArchive(request);
      }
      request.recordsRead = static_cast<int64_t>(cards_.size() - std::min(before, cards_.size()));
      return loaded;
    }
    case OpSave:
      return archive && SaveArchive(request);
    case OpVerify:
      // A migrated file's source goes only once the new file holds exactly what was converted.
      return archive && FileHoldsTheCards(request);
    case OpDrop:
      Drop();
      return true;
    default:
      return false;  // the section keeps its own name
  }
}

bool CardManager::LoadOldFile(const std::filesystem::path& path, bool* damaged, std::uint64_t maxBytes) {
  platform::paths::InputFile in(path, {.maxBytes = maxBytes});
  // Larger than any file of cards: not read, and kept as it is when replaced.
  if (in.Error() == EFBIG && damaged) *damaged = true;
  if (in.is_open()) {
    OldCardFileHeader header;
    bool headRead = false;
    std::vector<CardPtr> loaded;
    headRead = ReadOldCardFile(
        in, header,
        [&](const OldCardRecord& record) {
          auto card = std::make_unique<CardInfo>();
          card->FromOldRecord(record);
          loaded.push_back(std::move(card));
        },
        damaged);
    if (headRead) nextId_ = header.nextId;
    for (CardPtr& card : loaded) {
      if (card->cardId == 0) card->cardId = TakeNextId(nextId_);
      if (card->classId == -1) card->classId = 0;
      if (card->cardType > kCardVip || card->cardType < 0) card->cardType = kCardVip;
      Adopt(card.get());
      cards_.push_back(std::move(card));
    }
  }
  RebuildIndex();
  return true;
}

void ReadCardArchive(std::istream& in, int codePage, std::vector<std::unique_ptr<CardInfo>>& cards, uint32_t& nextId,
                     bool* damaged) {
  KeyValueArchive root = KeyValueArchive::OpenRootForLoad(in, L"Card", codePage);
  int32_t major = 0;
  int32_t minor = 0;
  root.ExchangeInt(MakeArchiveItemInt(L"MajorVersion", major));
  root.ExchangeInt(MakeArchiveItemInt(L"MinorVersion", minor));
  root.ExchangeUInt(MakeArchiveItemInt(L"NextId", nextId));
  KeyValueArchive list = KeyValueArchive::OpenChild(root, L"card", codePage);
  CardItems items;
  std::wstring name;
  for (uint32_t i = 0;; ++i) {
    KeyValueArchive node = KeyValueArchive::OpenChild(list, NodeName(i, name), codePage);
    if (!node.IsOpen()) break;
    auto card = std::make_unique<CardInfo>();
    items.Load(node, *card);
    card->removed = false;
    if (card->cardId == 0) card->cardId = TakeNextId(nextId);
    if (card->classId == -1) card->classId = 0;
    cards.push_back(std::move(card));
  }
  if (damaged) *damaged = root.Damaged();
}

bool WriteCardArchive(std::ostream& out, int codePage, const std::vector<std::unique_ptr<CardInfo>>& cards,
                      uint32_t nextId) {
  KeyValueArchive root = KeyValueArchive::OpenRootForSave(out, L"Card", codePage);
  int32_t major = 1;
  int32_t minor = 0;
  root.ExchangeInt(MakeArchiveItemInt(L"MajorVersion", major));
  root.ExchangeInt(MakeArchiveItemInt(L"MinorVersion", minor));
  root.ExchangeUInt(MakeArchiveItemInt(L"NextId", nextId));
  {
    KeyValueArchive list = KeyValueArchive::OpenChild(root, L"card", codePage);
    uint32_t position = 0;
    CardItems items;
    std::wstring name;
    for (const auto& stored : cards) {
      if (stored->removed) continue;
      KeyValueArchive node = KeyValueArchive::OpenChild(list, NodeName(position++, name), codePage);
      items.Save(node, *stored);
    }
    list.Close();
  }
  return root.Close();
}

bool CardManager::LoadArchive(DataStoreRequest& request) {
  platform::paths::InputFile in(request.path.Native(), {.maxBytes = std::min(request.maxBytes, kMaxCardsFileBytes)});
  if (!in.is_open()) {
    // Larger than any file of cards the program writes: not read, as if there were none, and kept
    // as it is when replaced.
    if (in.Error() == EFBIG) request.damaged = true;
    return false;
  }
  const std::size_t before = cards_.size();
  ReadCardArchive(in, request.codePage, cards_, nextId_, &request.damaged);
  for (std::size_t i = before; i < cards_.size(); ++i) Adopt(cards_[i].get());
  // A load is followed by lookups, rarely by additions: the list takes only the room it needs.
  cards_.shrink_to_fit();
  RebuildIndex();
  GetCardEvents().Loaded();
  return true;
}

bool CardManager::SaveArchive(const DataStoreRequest& request) const {
  // Into the file the store made, never opened again by name.
  return request.output && WriteCardArchive(*request.output, request.codePage, cards_, nextId_) &&
         request.output->good();
}

bool CardManager::FileHoldsTheCards(const DataStoreRequest& request) const {
  std::ostringstream expected(std::ios::binary);
  if (!WriteCardArchive(expected, request.codePage, cards_, nextId_)) return false;
  return FileHoldsBytes(request.path, expected.str());
}

void CardManager::Drop() {
  GetCardEvents().Cleared();
  index_.Clear();
  std::vector<CardPtr>().swap(cards_);
  std::vector<CardPtr>().swap(retired_);
}

// ---- lookups ----

CardInfo* CardManager::FindById(uint32_t cardId) const {
  if (cardId == 0) return nullptr;
  for (const CardPtr& card : cards_)
    if (card->cardId == cardId && !card->removed) return card.get();
  return nullptr;
}

CardInfo* CardManager::FirstOutsideTrash(std::string_view key) const {
  return index_.FindFirst(key, [](const CardInfo* card) { return !card->trash; });
}

CardInfo* CardManager::FindByComparable(std::string_view comparable) const {
  const bool ascii = std::all_of(comparable.begin(), comparable.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii) {
    std::size_t n = comparable.size();
    for (;;) {
      if (CardInfo* card = FirstOutsideTrash(comparable.substr(0, n))) return card;
      if (n == 0) return nullptr;
      std::size_t k = comparable.find_last_of(kSuffixChars, n - 1);
      if (k == std::string_view::npos || k == 0) return nullptr;
      n = k;
    }
  }
  // Positions count characters: a trail byte of a double-byte character is never a suffix.
  const std::wstring wide = AnsiToWide(std::string(comparable));
  std::size_t n = wide.size();
  for (;;) {
    const std::string key = n == wide.size() ? std::string(comparable) : WStringToMultiByte(wide.substr(0, n), CP_ANSI);
    if (CardInfo* card = FirstOutsideTrash(key)) return card;
    if (n == 0) return nullptr;
    std::size_t k = wide.find_last_of(L"#*pPfF", n - 1);
    if (k == std::wstring::npos || k == 0) return nullptr;
    n = k;
  }
}

CardInfo* CardManager::FindByNumber(const std::string& number) const {
  if (number.empty()) return nullptr;
  return FindByComparable(numbers_.NormalizeNumberEx(number, 0, true));
}

std::size_t CardManager::FindAllByNumber(CardList& list, const std::string& number) const {
  if (number.empty()) return 0;
  index_.FindFirst(numbers_.NormalizeNumberEx(number, 0, true), [&](CardInfo* card) {
    if (!card->trash) list.push_back(card);
    return false;
  });
  return list.size();
}

std::size_t CardManager::FindByName(CardList& list, const std::wstring& name) const {
  if (name.empty()) return 0;
  list.clear();
  for (const CardPtr& card : cards_)
    if (!card->removed && card->name == name) list.push_back(card.get());
  SortCardsByName(list);
  return list.size();
}

bool CardManager::FindByNameInClass(const CardInfo& card, bool& inTrash) const {
  for (const CardPtr& other : cards_) {
    if (other.get() == &card || other->removed) continue;
    if (other->classId == card.classId && other->name == card.name) {
      inTrash = other->trash;
      return true;
    }
  }
  return false;
}

void CardManager::AppendCardsOfClass(int32_t classId, CardList& list, bool includeTrash) const {
  for (const CardPtr& card : cards_)
    if (card->classId == classId && !card->removed && (includeTrash || !card->trash)) list.push_back(card.get());
}

std::size_t CardManager::KeptCount() const {
  return static_cast<std::size_t>(
      std::count_if(cards_.begin(), cards_.end(), [](const CardPtr& card) { return !card->removed; }));
}

std::size_t CardManager::GetTrashCards(CardList& list) const {
  list.clear();
  for (const CardPtr& card : cards_)
    if (card->trash && !card->removed) list.push_back(card.get());
  return list.size();
}

std::size_t CardManager::GetCardsOfType(CardList& list, CardType type) const {
  list.clear();
  for (const CardPtr& card : cards_)
    if (card->cardType == type && !card->trash) list.push_back(card.get());
  SortCardsByName(list);
  return list.size();
}

// ---- changes ----

bool CardManager::AddCard(CardPtr card) {
  if (!card || card->name.empty()) return false;
  card->cardId = TakeNextId(nextId_);
  CardInfo* added = card.get();
  Adopt(added);
  cards_.push_back(std::move(card));
  IndexCard(added);
  MarkModified();
  GetCardEvents().Added(added);
  return true;
}

void CardManager::Adopt(CardInfo* card) {
  card->store_ = this;
  card->indexedAt_ = 0;
}

void CardManager::IndexCard(CardInfo* card) {
  if (!Holds(card)) return;
  // A card's entries stay together: indexing it again first takes the old ones out.
  UnindexCard(card);
  uint32_t first = CardNumberIndex::kNoEntry;
  for (std::string_view number : card->NumberViews()) {
    if (number.empty()) continue;
    numberText_.assign(number);
    const uint32_t at = index_.Add(numbers_.NormalizeNumberEx(numberText_, 0, true), card);
    if (first == CardNumberIndex::kNoEntry) first = at;
  }
  card->indexedAt_ = first == CardNumberIndex::kNoEntry ? 0 : first + 1;
}

void CardManager::UnindexCard(const CardInfo* card) {
  if (!Holds(card) || card->indexedAt_ == 0) return;
  index_.Remove(card->indexedAt_ - 1, card);
  const_cast<CardInfo*>(card)->indexedAt_ = 0;
  if (index_.WantsCompaction()) index_.Compact([](CardInfo* moved, uint32_t first) { moved->indexedAt_ = first + 1; });
}

void CardManager::RebuildIndex() {
  index_.Clear();
  std::size_t entries = 0;
  std::size_t keyBytes = 0;
  for (const CardPtr& card : cards_) {
    card->indexedAt_ = 0;
    for (std::string_view number : card->NumberViews()) {
      entries += !number.empty();
      keyBytes += number.empty() ? 0 : number.size() + 1;
    }
  }
  index_.Reserve(entries, keyBytes);
  indexedNation_ = numbers_.GetLocalNationCode();
  indexedArea_ = numbers_.GetLocalAreaCode();
  for (const CardPtr& card : cards_) IndexCard(card.get());
  index_.ShrinkToFit();
}

void CardManager::Retire(std::size_t position) {
  CardInfo* card = cards_[position].get();
  UnindexCard(card);
  card->store_ = nullptr;
  retired_.push_back(std::move(cards_[position]));
  cards_.erase(cards_.begin() + static_cast<std::ptrdiff_t>(position));
}

std::size_t CardManager::PurgeRemovedCards() {
  std::size_t purged = 0;
  for (std::size_t i = cards_.size(); i-- > 0;) {
    if (!cards_[i]->removed) continue;
    Retire(i);
    ++purged;
  }
  return purged;
}

void CardManager::DeleteImportedCards() {
  for (std::size_t i = cards_.size(); i-- > 0;) {
    if (cards_[i]->classId >= 0) continue;
    MarkModified();
    GetCardEvents().Removed(cards_[i].get());
    Retire(i);
  }
}

void CardManager::OnCardModifying(const CardInfo* card) { UnindexCard(card); }

void CardManager::OnCardModified(const CardInfo* card, bool kept) {
  if (!Holds(card)) return;
  // The store owns the card; the signal hands it over read-only.
  CardInfo* owned = const_cast<CardInfo*>(card);
  UnindexCard(owned);  // an edit announced only by Modified leaves no stale entry behind
  IndexCard(owned);
  if (!kept) return;
  MarkModified();
  GetCardEvents().Changed(card);
}

void CardManager::OnSettingsChanged() {
  if (numbers_.GetLocalNationCode() == indexedNation_ && numbers_.GetLocalAreaCode() == indexedArea_) return;
  RebuildIndex();
}

// ---- the program's store ----

bool ServeCardsSection(DataStoreRequest& request) {
  if (CardManager* store = g_programStore.load()) return store->OnDataRequest(request);
  if (g_programStoreGone) return false;
  // Nothing to drop in a store never built.
  if (request.operation == OpDrop) return true;
  return CardManager::Instance().OnDataRequest(request);
}

void RegisterCardsInfoSection() {
  DataStore::Instance().RegisterSection(kCardsSectionName, kCardsSectionVersion, &ServeCardsSection, true,
                                        kMaxCardsFileBytes);
}

CardManager& GetCardManager() {
  // The call log finds its callers' cards in the program's store unless it was given others.
  if (!call_log_cards::Cards()) call_log_cards::SetCardStore(nullptr);
  // Built before the store so that they outlive it.
  GetCardEvents();
  GetPhoneNumberAX();
  DataStore& store = DataStore::Instance();
  CardManager& manager = CardManager::Instance();
  static std::once_flag loaded;
  std::call_once(loaded, [&] {
    if (!store.IsLoaded(kCardsSectionName)) manager.Load();
  });
  return manager;
}
