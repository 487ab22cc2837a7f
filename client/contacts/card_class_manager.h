#pragma once
// The tree of card categories: the process-wide store of CardClassInfo, kept in the data section
// "CardClass". It builds the default tree on first use, gives ids, answers tree questions
// (children, descendants, path), collects the cards of a category, moves sub-trees to the Trash and
// back, fills the category tree of the contacts window and gives each category's own sounds.
// GUI thread only.
//
// Stored data may hold a cycle of parent ids: every walk up or down the tree stops at a category
// it has met already.
#include <boost/signals2/connection.hpp>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <istream>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "app/singleton.h"
#include "contacts/card_info.h"

class CardManager;
class DataStore;
struct DataStoreRequest;

inline constexpr wchar_t kCardClassSectionName[] = L"CardClass";
inline constexpr int32_t kCardClassSectionVersion = 210;

// Fixed ids. 1-4 exist only as items of the tree, never stored.
enum CardClassId : int32_t {
  kClassRoot = 0,
  kClassTrash = 1,
  kClassVip = 2,
  kClassBlackList = 3,
  kClassSearchResult = 4,
  kClassColleague = 5,
  kClassFriend = 6,
  kClassFamily = 7,
  kClassBusiness = 8,
};
// User categories get ids from here once the default tree is built.
inline constexpr int32_t kFirstUserClassId = 1024;
// The next id of a new store and after a drop.
inline constexpr int32_t kEmptyStoreNextId = 100;
// The largest categories file the program writes and reads: as many categories as the contacts
// keep cards (an import takes no more), at 2.5 KB each on average, far above a real one. A save of
// more fails as on a full disk, and a larger file is taken as damaged without being read.
inline constexpr std::uint64_t kMaxCardClassFileBytes = std::uint64_t{512} << 20;

// The fixed record of one category in the old category file: a u32 count and a u32 next id, then
// the records; numbers little-endian, texts in the ANSI code page ending at their first NUL byte
// or at the end of the field.
#pragma pack(push, 1)
struct OldClassRecord {
  int32_t id;
  int32_t parentId;
  uint32_t layerCount;
  uint32_t ringId;
  uint32_t recNoteId;
  uint8_t deleted;
  char name[32];
  char ringMusic[128];
  uint8_t useDefaultSms;
  char smsMusic[126];
  uint8_t useDefaultLeaveWord;
  char leaveWordMusic[254];
  uint8_t useDefaultRing;
  uint8_t enableAddSub;
  uint8_t unused[3];
};
#pragma pack(pop)
static_assert(sizeof(OldClassRecord) == 568, "the old category file's record is 568 bytes");

class CardClassInfo {
 public:
  // Copies the numbers and flags and widens the four texts; nothing is corrected here.
  void FromOldRecord(const OldClassRecord& record);

  int32_t id = 0;        // negative: a category imported from a contact-data server
  int32_t parentId = 0;  // -1 for the root, 0 for the top level
  uint32_t layerCount = 0;
  uint32_t ringId = 0;     // kept, no meaning here
  uint32_t recNoteId = 0;  // kept, no meaning here
  bool deleted = false;    // in the Trash
  std::wstring name;
  std::wstring ringMusic;
  bool useDefaultSms = true;
  std::wstring smsMusic;
  bool useDefaultLeaveWord = true;
  std::wstring leaveWordMusic;
  bool useDefaultRing = true;
  bool enableAddSub = true;
  // Archive items this version does not know, written back unchanged.
  std::map<std::wstring, std::wstring> extraItems;
};

using CardClassList = std::vector<CardClassInfo*>;
using CardClassPtr = std::unique_ptr<CardClassInfo>;

// ---- the files, as functions of their own (the store and the fuzz harness use them) ----

struct OldClassFileHeader {
  uint32_t count = 0;
  uint32_t nextId = 0;
};

// Reads an old category file: false when not even the head could be read. Otherwise each whole
// record present is handed over in order, at most the count of the head, which is never used to
// reserve memory.
// damaged, when given: whether the file is other than its head says.
bool ReadOldClassFile(std::istream& in, OldClassFileHeader& header,
                      const std::function<void(const OldClassRecord&)>& onRecord, bool* damaged = nullptr);
// The category of an old record with the loader's corrections (id 0: parent -1; a parent equal
// to the id: 0), or null for a record that is skipped (ids 1-4 and negative ids).
CardClassPtr ClassFromOldRecord(const OldClassRecord& record);

// The archive of the version 200 and 210 files, root "CardClass" (code page 0 ANSI, 65001 UTF-8).
// Reading appends the categories with the loader's corrections (id 0: parent -1; a self-parent:
// 0; ids 1-4 dropped) and takes the file's "NextId" when it has one. Writing answers the root's
// Close: false when the stream failed.
// damaged, when given: whether the stream read with damage (KeyValueArchive::Damaged).
void ReadClassArchive(std::istream& in, int codePage, std::vector<CardClassPtr>& classes, int32_t& nextId,
                      bool* damaged = nullptr);
bool WriteClassArchive(std::ostream& out, int codePage, const std::vector<CardClassPtr>& classes, int32_t nextId);

// The category tree of a view, as the store fills it. An item handle of null is the top level.
class ICardClassTree {
 public:
  using Item = void*;
  virtual ~ICardClassTree() = default;
  // Inserts the item last under the parent; returns its handle.
  virtual Item InsertItem(Item parent, const std::wstring& text, int image, int selectedImage, int32_t id) = 0;
  // Orders the parent's children by text with the comparison given (true: a goes before b).
  virtual void SortChildren(Item parent,
                            const std::function<bool(const std::wstring& a, const std::wstring& b)>& less) = 0;
  virtual void Expand(Item item) = 0;
  virtual void Select(Item item) = 0;
};

// Image of a category's item: 40 for an imported (negative) id, else 0. The fixed items of the
// Trash, VIP, Black List and Search Result have 1, 5, 4 and 2.
inline constexpr int kClassImageImported = 40;

class CardClassManager : public Singleton<CardClassManager> {
 public:
  ~CardClassManager();
  CardClassManager(const CardClassManager&) = delete;
  CardClassManager& operator=(const CardClassManager&) = delete;

  // Loads the section; when that fails (no file, or it could not be read) builds the default tree.
  void Load();
  void MarkModified();
  // The section callback: load, save, drop and verify (see the .cpp for the versions handled).
  bool OnDataRequest(DataStoreRequest& request);
  // Reads an old category file (an unreadable file loads nothing); true. damaged, when given:
  // whether the file read with damage.
  // A file larger than maxBytes is not read: it is damaged.
  bool LoadOldFile(const std::filesystem::path& path, bool* damaged = nullptr,
                   std::uint64_t maxBytes = kMaxCardClassFileBytes);
  // Drops what is held and builds Cards (0) with Colleague 5, Friend 6, Family 7, Business 8.
  void BuildDefaultTree();

  // ---- queries: pointers owned by the stores ----
  CardClassInfo* FindById(int32_t id) const;
  // 0 for an unknown id.
  int32_t GetParentId(int32_t id) const;
  // Every category (deleted ones included) with this parent: the top level in list order, deeper
  // levels by name in code-point order.
  std::size_t GetChildClasses(int32_t parentId, CardClassList& list) const;
  // Appends every category below, depth first, each before its own children.
  std::size_t GetDescendants(int32_t id, CardClassList& list) const;
  bool IsDescendant(int32_t id, int32_t otherId) const;
  // The first child whose name equals the name ignoring case, or null.
  CardClassInfo* FindChildByName(int32_t parentId, const std::wstring& name) const;
  // "root/.../name"; empty for an unknown id.
  void GetClassPath(int32_t id, std::wstring& path) const;
  // The cards of the category (and its descendants), removed ones never, Trash ones when asked,
  // sorted by name.
  std::size_t GetCardsOfClass(int32_t id, CardList& list, bool withSubClasses, bool includeTrash) const;
  std::size_t SearchCardsInClass(CardList& list, const std::wstring& keyword, int32_t id) const;
  bool CanMoveClass(int32_t id, int32_t newParentId) const;
  // The caller fills the three texts with the global defaults; a category that does not use a
  // default replaces it by its own file or, without one, the default tone of the sound.
  void GetClassSounds(const CardInfo* card, std::wstring& ring, std::wstring& leaveWord, std::wstring& sms) const;

  // ---- changes ----
  // Takes the category, gives it the first free id from next id on, appends it; true.
  bool AddClass(CardClassPtr category);
  // Takes the category with the id it has (a card backup's own ids); emits nothing.
  void AppendClass(CardClassPtr category);
  // Moves the category (never the root), its descendants and their cards to the Trash. False for
  // the virtual ids 1-4 and for an id that names no category.
  bool DeleteClassTree(int32_t id);
  // Destroys deleted categories (ids above 4 as unsigned) that hold no card at all.
  void PurgeDeletedClasses();
  // Takes every imported category (negative id) out and destroys it.
  void DeleteImportedClasses();
  // Takes the category and its ancestors out of the Trash; true.
  bool RestoreClassPath(int32_t id);
  // Takes the card out of the Trash, back into the number index, and restores its category path.
  bool RestoreCard(uint32_t cardId);
  void FillClassTree(ICardClassTree& tree);
  void FillChildItems(ICardClassTree& tree, ICardClassTree::Item parentItem, int32_t parentId, bool expand);
  // A sound file was removed: every category sound of that name falls back to its default.
  void OnSoundFileRemoved(const std::wstring& fileName);

  const std::vector<CardClassPtr>& Classes() const { return classes_; }
  int32_t NextId() const { return nextId_; }
  ICardClassTree::Item RootTreeItem() const { return rootTreeItem_; }

 private:
  friend class Singleton<CardClassManager>;
  friend class CardClassManagerTestAccess;
  friend bool ServeCardClassSection(DataStoreRequest& request);

  CardClassManager();
  // The card store and the data-file store; a null card store means the program's (GetCardManager).
  CardClassManager(CardManager* cards, DataStore& store);

  CardManager& Cards() const;
  bool LoadArchive(DataStoreRequest& request);
  bool SaveArchive(const DataStoreRequest& request) const;
  bool FileHoldsTheClasses(const DataStoreRequest& request) const;
  void Drop();
  // Puts every card of a deleted category and of its descendants into the Trash.
  void TrashCardsOfDeletedClasses();

  CardManager* cards_;
  DataStore& store_;
  std::vector<CardClassPtr> classes_;
  ICardClassTree::Item rootTreeItem_ = nullptr;
  int32_t nextId_ = kEmptyStoreNextId;
};

// The program's category store; the first call makes sure CardClassEvents exists and loads the
// section once (unless the migration of older files loaded it already).
CardClassManager& GetCardClassManager();

// Registers the section "CardClass" (version 210, in backups) with the program's data-file store.
void RegisterCardClassSection();
// Start-up: the categories follow SoundFileRemovedSignal.
void RegisterCardClassMusicCleanup();

// Where a tone category's default file comes from: the ring-tone library installs its
// GetDefaultTonePath. Without one, the program folder's "SysdefMusic" joined with the default
// name of the settings (DefaultToneName). An empty function restores that.
void SetDefaultTonePathSource(std::function<std::wstring(int toneCategory)> source);
std::wstring DefaultTonePath(int toneCategory);
