#include "contacts/card_class_manager.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cwctype>
#include <iterator>
#include <mutex>
#include <sstream>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "app/data_store.h"
#include "app/language.h"
#include "app/paths.h"
#include "app/settings.h"
#include "app/signals.h"
#include "contacts/card_manager.h"
#include "platform/paths/file_io.h"

namespace {

// The program's store while it lives; once destroyed, requests of the data-file store (which may
// outlive it) are refused.
std::atomic<CardClassManager*> g_programStore{nullptr};
std::atomic<bool> g_programStoreGone{false};

bool IsArchiveVersion(int32_t version) { return version == 200 || version == 201 || version == 210; }
bool IsOldFileVersion(int32_t version) { return version == 100 || version == 150; }

// Ids above 4 as unsigned: the stored categories other than the root, imported ones included.
bool IsAboveVirtual(int32_t id) { return static_cast<uint32_t>(id) > static_cast<uint32_t>(kClassSearchResult); }

bool SameTextIgnoringCase(const std::wstring& a, const std::wstring& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::towupper(static_cast<wint_t>(a[i])) != std::towupper(static_cast<wint_t>(b[i]))) return false;
  return true;
}

TextId FixedClassName(int32_t id) {
  switch (id) {
    case kClassRoot:
      return MessageId("Cards");
    case kClassTrash:
      return MessageId("Trash");
    case kClassVip:
      return MessageId("VIP");
    case kClassBlackList:
      return MessageId("Black List");
    case kClassSearchResult:
      return MessageId("Search Result");
    case kClassColleague:
      return MessageId("Colleague");
    case kClassFriend:
      return MessageId("Friend");
    case kClassFamily:
      return MessageId("Family");
    case kClassBusiness:
      return MessageId("Business");
    default:
      return {};
  }
}

// The children of every parent id, each list in list order; built once per walk of the tree.
class ChildIndex {
 public:
  explicit ChildIndex(const std::vector<CardClassPtr>& classes) {
    for (const CardClassPtr& category : classes) children_[category->parentId].push_back(category.get());
    for (auto& [parent, list] : children_)
      if (parent != kClassRoot) SortByCodePoints(list);
  }

  const CardClassList& Of(int32_t parentId) const {
    static const CardClassList none;
    auto found = children_.find(parentId);
    return found == children_.end() ? none : found->second;
  }

  static void SortByCodePoints(CardClassList& list) {
    std::stable_sort(list.begin(), list.end(),
                     [](const CardClassInfo* a, const CardClassInfo* b) { return a->name < b->name; });
  }

 private:
  std::unordered_map<int32_t, CardClassList> children_;
};

// Depth first below the id, each category before its children, without recursion: a category
// whose id was met already is listed (once) but not descended into again.
void CollectDescendants(const ChildIndex& index, int32_t id, CardClassList& out) {
  std::unordered_set<int32_t> entered{id};
  std::unordered_set<const CardClassInfo*> listed;
  struct Frame {
    const CardClassList* children;
    std::size_t next;
  };
  std::vector<Frame> stack{{&index.Of(id), 0}};
  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (frame.next == frame.children->size()) {
      stack.pop_back();
      continue;
    }
    CardClassInfo* child = (*frame.children)[frame.next++];
    if (!listed.insert(child).second) continue;
    out.push_back(child);
    if (entered.insert(child->id).second) stack.push_back({&index.Of(child->id), 0});
  }
}

const CardNameCollator& TreeCollator() {
  static const CardNameCollator collator(GetLanguageManager().CatalogLanguage());
  return collator;
}

std::mutex g_toneSourceMutex;
std::function<std::wstring(int)>& ToneSource() {
  static std::function<std::wstring(int)> source;
  return source;
}

}  // namespace

// ---- tone defaults ----

void SetDefaultTonePathSource(std::function<std::wstring(int)> source) {
  std::lock_guard lock(g_toneSourceMutex);
  ToneSource() = std::move(source);
}

std::wstring DefaultTonePath(int toneCategory) {
  std::function<std::wstring(int)> source;
  {
    std::lock_guard lock(g_toneSourceMutex);
    source = ToneSource();
  }
  if (source) return source(toneCategory);
  return AppDirectory().Join(L"SysdefMusic").JoinString(DefaultToneName(toneCategory)).ToWString();
}

// ---- lifecycle ----

CardClassManager::CardClassManager() : CardClassManager(nullptr, DataStore::Instance()) {
  // Built before the program's store, whatever reaches it first, so that the signals outlive it.
  GetCardClassEvents();
  g_programStore = this;
}

CardClassManager::CardClassManager(CardManager* cards, DataStore& store) : cards_(cards), store_(store) {}

CardClassManager::~CardClassManager() {
  // Nothing is saved here (the program's end sequence saves); the section is only dropped.
  store_.Unload(kCardClassSectionName);
  classes_.clear();
  if (g_programStore == this) {
    g_programStoreGone = true;
    g_programStore = nullptr;
  }
}

CardManager& CardClassManager::Cards() const { return cards_ ? *cards_ : GetCardManager(); }

void CardClassManager::Load() {
  if (!store_.Load(kCardClassSectionName)) BuildDefaultTree();
}

void CardClassManager::MarkModified() { store_.MarkModified(kCardClassSectionName); }

// version 100, 150: the old record file (load only); 200, 201 (ANSI) and 210 (UTF-8): the archive.
bool CardClassManager::OnDataRequest(DataStoreRequest& request) {
  const int32_t version = request.version;
  switch (request.operation) {
    case OpLoad: {
      bool loaded = false;
      if (IsOldFileVersion(version)) {
        LoadOldFile(std::filesystem::path(request.path.Native()), &request.damaged,
                    std::min(request.maxBytes, kMaxCardClassFileBytes));
        GetCardClassEvents().Loaded();
        loaded = true;
      } else {
        loaded = IsArchiveVersion(version) && LoadArchive(request);
      }
      // A load replaces what the store held: all it holds now came from the file.
      request.recordsRead = loaded ? static_cast<int64_t>(classes_.size()) : 0;
      return loaded;
    }
    case OpSave:
      return IsArchiveVersion(version) && SaveArchive(request);
    case OpVerify:
      // A migrated file's older source goes only once the new file holds exactly what was converted.
      return IsArchiveVersion(version) && FileHoldsTheClasses(request);
    case OpDrop:
      Drop();
      return true;
    default:
      return false;  // the section keeps its own name
  }
}

bool CardClassManager::LoadOldFile(const std::filesystem::path& path, bool* damaged, std::uint64_t maxBytes) {
  platform::paths::InputFile in(path, {.maxBytes = maxBytes});
  // Larger than any file of categories: not read, and kept as it is when replaced.
  if (in.Error() == EFBIG && damaged) *damaged = true;
  if (!in.is_open()) return true;
  OldClassFileHeader header;
  std::vector<CardClassPtr> loaded;
  const bool headRead = ReadOldClassFile(
      in, header,
      [&](const OldClassRecord& record) {
        if (CardClassPtr category = ClassFromOldRecord(record)) loaded.push_back(std::move(category));
      },
      damaged);
  if (headRead) nextId_ = static_cast<int32_t>(header.nextId);
  const bool anyDeleted = std::any_of(loaded.begin(), loaded.end(), [](const CardClassPtr& c) { return c->deleted; });
  std::move(loaded.begin(), loaded.end(), std::back_inserter(classes_));
  // After the whole file: a sub-category that comes after its deleted parent is included too.
  if (anyDeleted) TrashCardsOfDeletedClasses();
  return true;
}

void CardClassManager::TrashCardsOfDeletedClasses() {
  CardManager& cards = Cards();
  bool changed = false;
  CardList list;
  for (const CardClassPtr& category : classes_) {
    if (!category->deleted) continue;
    GetCardsOfClass(category->id, list, true, false);
    for (CardInfo* card : list) {
      card->trash = true;
      changed = true;
    }
  }
  if (changed) cards.MarkModified();
}

bool CardClassManager::LoadArchive(DataStoreRequest& request) {
  platform::paths::InputFile in(request.path.Native(),
                                {.maxBytes = std::min(request.maxBytes, kMaxCardClassFileBytes)});
  if (!in.is_open()) {
    // Larger than any file of categories the program writes: not read, as if there were none (the
    // default tree is built), and kept as it is when replaced.
    if (in.Error() == EFBIG) request.damaged = true;
    return false;
  }
  if (store_.IsLoaded(kCardClassSectionName)) store_.Unload(kCardClassSectionName);
  ReadClassArchive(in, request.codePage, classes_, nextId_, &request.damaged);
  // The unload above took the mark away; a restore reloads only sections that carry it.
  store_.MarkLoaded(kCardClassSectionName);
  GetCardClassEvents().Loaded();
  return true;
}

bool CardClassManager::SaveArchive(const DataStoreRequest& request) const {
  // Into the file the store made, never opened again by name.
  return request.output && WriteClassArchive(*request.output, request.codePage, classes_, nextId_) &&
         request.output->good();
}

bool CardClassManager::FileHoldsTheClasses(const DataStoreRequest& request) const {
  std::ostringstream expected(std::ios::binary);
  if (!WriteClassArchive(expected, request.codePage, classes_, nextId_)) return false;
  return FileHoldsBytes(request.path, expected.str());
}

void CardClassManager::Drop() {
  GetCardClassEvents().Cleared();
  classes_.clear();
  nextId_ = kEmptyStoreNextId;
}

void CardClassManager::BuildDefaultTree() {
  CardClassEvents& events = GetCardClassEvents();
  if (store_.IsLoaded(kCardClassSectionName)) {
    store_.Unload(kCardClassSectionName);
    events.Cleared();
  }
  store_.MarkLoaded(kCardClassSectionName);
  nextId_ = 0;
  auto root = std::make_unique<CardClassInfo>();
  root->parentId = -1;
  root->name = Translate(FixedClassName(kClassRoot));
  AddClass(std::move(root));
  for (int32_t id = kClassColleague; id <= kClassBusiness; ++id) {
    nextId_ = id;
    auto category = std::make_unique<CardClassInfo>();
    category->parentId = kClassRoot;
    category->layerCount = 1;
    category->name = Translate(FixedClassName(id));
    AddClass(std::move(category));
  }
  nextId_ = std::max(nextId_, kFirstUserClassId);
  MarkModified();
  events.Loaded();
}

// ---- queries ----

CardClassInfo* CardClassManager::FindById(int32_t id) const {
  for (const CardClassPtr& category : classes_)
    if (category->id == id) return category.get();
  return nullptr;
}

int32_t CardClassManager::GetParentId(int32_t id) const {
  const CardClassInfo* category = FindById(id);
  return category ? category->parentId : 0;
}

std::size_t CardClassManager::GetChildClasses(int32_t parentId, CardClassList& list) const {
  list.clear();
  for (const CardClassPtr& category : classes_)
    if (category->parentId == parentId) list.push_back(category.get());
  if (parentId != kClassRoot) ChildIndex::SortByCodePoints(list);
  return list.size();
}

std::size_t CardClassManager::GetDescendants(int32_t id, CardClassList& list) const {
  CollectDescendants(ChildIndex(classes_), id, list);
  return list.size();
}

bool CardClassManager::IsDescendant(int32_t id, int32_t otherId) const {
  CardClassList below;
  GetDescendants(id, below);
  return std::any_of(below.begin(), below.end(), [otherId](const CardClassInfo* c) { return c->id == otherId; });
}

CardClassInfo* CardClassManager::FindChildByName(int32_t parentId, const std::wstring& name) const {
  CardClassList children;
  GetChildClasses(parentId, children);
  for (CardClassInfo* child : children)
    if (SameTextIgnoringCase(child->name, name)) return child;
  return nullptr;
}

void CardClassManager::GetClassPath(int32_t id, std::wstring& path) const {
  path.clear();
  std::unordered_set<int32_t> met;
  for (const CardClassInfo* category = FindById(id); category && met.insert(category->id).second;
       category = FindById(category->parentId))
    path = category->name + L"/" + path;
  while (!path.empty() && path.back() == L'/') path.pop_back();
}

std::size_t CardClassManager::GetCardsOfClass(int32_t id, CardList& list, bool withSubClasses,
                                              bool includeTrash) const {
  list.clear();
  CardManager& cards = Cards();
  cards.AppendCardsOfClass(id, list, includeTrash);
  if (withSubClasses) {
    CardClassList below;
    GetDescendants(id, below);
    // Two categories may share an id; their cards are collected once.
    std::unordered_set<int32_t> collected{id};
    for (const CardClassInfo* category : below)
      if (collected.insert(category->id).second) cards.AppendCardsOfClass(category->id, list, includeTrash);
  }
  SortCardsByName(list);
  return list.size();
}

std::size_t CardClassManager::SearchCardsInClass(CardList& list, const std::wstring& keyword, int32_t id) const {
  std::set<int32_t> ids{id};
  CardClassList below;
  GetDescendants(id, below);
  for (const CardClassInfo* category : below) ids.insert(category->id);
  return Cards().Search(list, keyword, &ids);
}

bool CardClassManager::CanMoveClass(int32_t id, int32_t newParentId) const {
  const CardClassInfo* category = FindById(id);
  if (!category) return false;
  CardClassList siblings;
  GetChildClasses(newParentId, siblings);
  for (const CardClassInfo* sibling : siblings)
    if (sibling->name == category->name) return false;
  return id != newParentId &&
         (id == kClassRoot || static_cast<uint32_t>(id) >= static_cast<uint32_t>(kClassColleague)) &&
         newParentId != kClassSearchResult && newParentId != category->parentId && !IsDescendant(id, newParentId) &&
         id >= 0 && newParentId >= 0;
}

void CardClassManager::GetClassSounds(const CardInfo* card, std::wstring& ring, std::wstring& leaveWord,
                                      std::wstring& sms) const {
  if (!card) return;
  const CardClassInfo* category = FindById(card->classId);
  if (!category) return;
  auto pick = [](bool useDefault, const std::wstring& own, int toneCategory, std::wstring& sound) {
    if (useDefault) return;
    sound = own.empty() ? DefaultTonePath(toneCategory) : own;
  };
  pick(category->useDefaultRing, category->ringMusic, kToneIncomingRing, ring);
  pick(category->useDefaultLeaveWord, category->leaveWordMusic, kToneMemoGreeting, leaveWord);
  pick(category->useDefaultSms, category->smsMusic, kToneIncomingSms, sms);
}

// ---- changes ----

bool CardClassManager::AddClass(CardClassPtr category) {
  if (!category) return false;
  // Counting wraps rather than overflows: a stored next id may be anything.
  auto after = [](int32_t value) { return static_cast<int32_t>(static_cast<uint32_t>(value) + 1u); };
  int32_t id = nextId_;
  while (FindById(id)) id = after(id);
  category->id = id;
  CardClassInfo* added = category.get();
  classes_.push_back(std::move(category));
  nextId_ = after(id);
  MarkModified();
  GetCardClassEvents().Added(added);
  return true;
}

void CardClassManager::AppendClass(CardClassPtr category) {
  if (!category) return;
  classes_.push_back(std::move(category));
  MarkModified();
}

bool CardClassManager::DeleteClassTree(int32_t id) {
  if (id >= kClassTrash && id <= kClassSearchResult) return false;
  CardClassInfo* category = FindById(id);
  if (!category) return false;
  if (id != kClassRoot) category->deleted = true;
  CardClassList below;
  GetDescendants(id, below);
  for (CardClassInfo* descendant : below) descendant->deleted = true;

  CardManager& cards = Cards();
  CardList list;
  GetCardsOfClass(id, list, true, false);
  for (CardInfo* card : list) {
    cards.UnindexCard(card);
    card->trash = true;
  }
  MarkModified();
  GetCardClassEvents().Removed(nullptr);
  cards.MarkModified();
  GetCardEvents().Removed(nullptr);
  return true;
}

void CardClassManager::DeleteImportedClasses() {
  if (std::erase_if(classes_, [](const CardClassPtr& category) { return category->id < 0; }) != 0) MarkModified();
}

void CardClassManager::PurgeDeletedClasses() {
  bool purged = false;
  CardList list;
  for (std::size_t i = classes_.size(); i-- > 0;) {
    const CardClassInfo& category = *classes_[i];
    if (!IsAboveVirtual(category.id) || !category.deleted) continue;
    if (GetCardsOfClass(category.id, list, true, true) != 0) continue;
    classes_.erase(classes_.begin() + static_cast<std::ptrdiff_t>(i));
    purged = true;
  }
  // Saved, so that the purged categories do not come back at the next start.
  if (purged) MarkModified();
}

bool CardClassManager::RestoreClassPath(int32_t id) {
  bool changed = false;
  CardClassInfo* category = FindById(id);
  if (category) {
    changed = category->deleted;
    category->deleted = false;
    std::unordered_set<int32_t> met{category->id};
    for (;;) {
      CardClassInfo* parent = FindById(category->parentId);
      if (!parent || !met.insert(parent->id).second) break;
      if (parent->parentId == parent->id) {
        parent->parentId = kClassRoot;
        changed = true;
      }
      if (!IsAboveVirtual(parent->id)) break;
      changed = changed || parent->deleted;
      parent->deleted = false;
      category = parent;
    }
  }
  if (changed) {
    MarkModified();
    GetCardClassEvents().Changed(nullptr);
  }
  return true;
}

bool CardClassManager::RestoreCard(uint32_t cardId) {
  CardManager& cards = Cards();
  CardInfo* card = cards.FindById(cardId);
  if (!card) return false;
  card->trash = false;
  // A card that left the index when its category was deleted is found by number at once.
  cards.UnindexCard(card);
  cards.IndexCard(card);
  cards.MarkModified();
  GetCardEvents().Changed(card);
  RestoreClassPath(card->classId);
  return true;
}

void CardClassManager::FillClassTree(ICardClassTree& tree) {
  if (classes_.empty()) return;
  CardClassInfo& root = *classes_.front();
  root.enableAddSub = true;
  ICardClassTree::Item rootItem = tree.InsertItem(nullptr, Translate(FixedClassName(kClassRoot)), 0, 0, root.id);
  tree.Select(rootItem);
  rootTreeItem_ = rootItem;
  FillChildItems(tree, rootItem, root.id, false);
  static constexpr std::pair<int32_t, int> kFixedItems[] = {
      {kClassTrash, 1}, {kClassVip, 5}, {kClassBlackList, 4}, {kClassSearchResult, 2}};
  for (const auto& [id, image] : kFixedItems) tree.InsertItem(nullptr, Translate(FixedClassName(id)), image, image, id);
  tree.Expand(rootItem);
}

void CardClassManager::FillChildItems(ICardClassTree& tree, ICardClassTree::Item parentItem, int32_t parentId,
                                      bool expand) {
  const ChildIndex index(classes_);
  std::unordered_set<int32_t> entered{parentId};
  const auto less = [](const std::wstring& a, const std::wstring& b) { return TreeCollator().Compare(a, b) < 0; };
  // Without recursion: each frame is one parent whose children are being inserted.
  struct Frame {
    ICardClassTree::Item item;
    int32_t id;
    const CardClassList* children;
    std::size_t next;
    CardClassInfo* category;  // the parent's category, null for the first frame
  };
  std::vector<Frame> stack{{parentItem, parentId, &index.Of(parentId), 0, nullptr}};
  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (frame.next == frame.children->size()) {
      const Frame done = frame;
      stack.pop_back();
      if (done.id != kClassRoot) tree.SortChildren(done.item, less);
      if (expand) tree.Expand(done.item);
      if (done.category) done.category->enableAddSub = true;
      continue;
    }
    CardClassInfo* child = (*frame.children)[frame.next++];
    if (child->deleted || !entered.insert(child->id).second) continue;
    const int image = child->id < 0 ? kClassImageImported : 0;
    ICardClassTree::Item item = tree.InsertItem(frame.item, child->name, image, image, child->id);
    stack.push_back({item, child->id, &index.Of(child->id), 0, child});
  }
}

void CardClassManager::OnSoundFileRemoved(const std::wstring& fileName) {
  if (fileName.empty()) return;  // an empty sound is no file
  bool changed = false;
  auto clear = [&](std::wstring& sound, bool& useDefault) {
    if (!SameTextIgnoringCase(sound, fileName)) return;
    sound.clear();
    useDefault = true;
    changed = true;
  };
  for (const CardClassPtr& category : classes_) {
    clear(category->ringMusic, category->useDefaultRing);
    clear(category->leaveWordMusic, category->useDefaultLeaveWord);
    clear(category->smsMusic, category->useDefaultSms);
  }
  if (!changed) return;
  MarkModified();
  GetCardClassEvents().Changed(nullptr);
}

// ---- the program's store ----

bool ServeCardClassSection(DataStoreRequest& request) {
  if (CardClassManager* store = g_programStore.load()) return store->OnDataRequest(request);
  if (g_programStoreGone) return false;
  // Nothing to drop in a store never built.
  if (request.operation == OpDrop) return true;
  return CardClassManager::Instance().OnDataRequest(request);
}

void RegisterCardClassSection() {
  DataStore::Instance().RegisterSection(kCardClassSectionName, kCardClassSectionVersion, &ServeCardClassSection, true,
                                        kMaxCardClassFileBytes);
}

CardClassManager& GetCardClassManager() {
  // Built before the store so that they outlive it.
  GetCardClassEvents();
  DataStore& store = DataStore::Instance();
  CardClassManager& manager = CardClassManager::Instance();
  static std::once_flag loaded;
  std::call_once(loaded, [&] {
    if (!store.IsLoaded(kCardClassSectionName)) manager.Load();
  });
  return manager;
}

namespace {
void ForwardRemovedSound(const std::wstring& fileName) { GetCardClassManager().OnSoundFileRemoved(fileName); }
}  // namespace

void RegisterCardClassMusicCleanup() { SoundFileRemovedSignal().connect(&ForwardRemovedSound); }
