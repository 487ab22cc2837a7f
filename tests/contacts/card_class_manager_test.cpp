// The category store's tree: the default tree, ids, queries, moves to the Trash and back, the tree
// of a view, sounds, and the guards against cycles of parent ids in stored data.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "app/language.h"
#include "app/paths.h"
#include "app/settings.h"
#include "card_class_fixture.h"

namespace {

using lindro::test::CardClassStoreTest;

// Records what the store does to a view's tree; the sort applies the comparison it is given.
class RecordingTree : public ICardClassTree {
 public:
  // The store holds a node only as the opaque Item that InsertItem returned, and the casts back to
  // Node* rely on that. The pointers in parent and children own nothing. InsertItem fills the
  // struct by position, so a field added or moved here has to be matched there.
  struct Node {
    std::wstring text;
    int image = -1;
    int selectedImage = -1;
    int32_t id = 0;
    Node* parent = nullptr;
    std::vector<Node*> children;
    bool expanded = false;
  };

  // A null parent means the top level, so a fill that starts from nullptr leaves its items in top.
  Item InsertItem(Item parent, const std::wstring& text, int image, int selectedImage, int32_t id) override {
    nodes_.push_back(
        std::make_unique<Node>(Node{text, image, selectedImage, id, static_cast<Node*>(parent), {}, false}));
    // The address stays good as the Item while nodes_ grows, because the vector moves the
    // unique_ptrs and not the nodes they hold.
    Node* node = nodes_.back().get();
    (parent ? static_cast<Node*>(parent)->children : top).push_back(node);
    return node;
  }
  // Sorts one level only, the children of the given parent or the top level for null. The sort is
  // stable, so names that compare equal keep the order in which they were inserted.
  void SortChildren(Item parent, const std::function<bool(const std::wstring&, const std::wstring&)>& less) override {
    auto& children = parent ? static_cast<Node*>(parent)->children : top;
    std::stable_sort(children.begin(), children.end(), [&](Node* a, Node* b) { return less(a->text, b->text); });
    ++sorts;
  }
  // A null item is ignored here, while Select takes null as no selection.
  void Expand(Item item) override {
    if (item) static_cast<Node*>(item)->expanded = true;
  }
  void Select(Item item) override { selected = static_cast<Node*>(item); }

  static std::vector<int32_t> Ids(const std::vector<Node*>& list) {
    std::vector<int32_t> ids;
    for (const Node* node : list) ids.push_back(node->id);
    return ids;
  }

  std::vector<Node*> top;
  Node* selected = nullptr;
  int sorts = 0;

 private:
  std::vector<std::unique_ptr<Node>> nodes_;
};

// SetUp of the base gives each test a new CardClassManager. Tests that append below the ids 5 to 8
// call DefaultTree first, since Append only sets the parent id and creates no parent.
class CardClassManagerTest : public CardClassStoreTest {
 protected:
  // Cards (0) with Colleague 5, Friend 6, Family 7, Business 8.
  void DefaultTree() { classes->Load(); }
};

TEST_F(CardClassManagerTest, FirstRunBuildsTheDefaultTree) {
  int loaded = 0, added = 0;
  boost::signals2::scoped_connection a = GetCardClassEvents().Loaded.connect([&] { ++loaded; });
  boost::signals2::scoped_connection b = GetCardClassEvents().Added.connect([&](const CardClassInfo*) { ++added; });
  DefaultTree();
  EXPECT_EQ(Ids(), (std::vector<int32_t>{0, 5, 6, 7, 8}));
  // The untranslated names go through Translate for the comparison, so the test does not depend on
  // the language in force.
  const char* names[] = {"Cards", "Colleague", "Friend", "Family", "Business"};
  for (std::size_t i = 0; i < 5; ++i) {
    const CardClassInfo& c = *classes->Classes()[i];
    EXPECT_EQ(c.name, Translate(std::string(names[i])));
    EXPECT_EQ(c.parentId, i == 0 ? -1 : 0);
    EXPECT_EQ(c.layerCount, i == 0 ? 0u : 1u);
    EXPECT_FALSE(c.deleted);
  }
  // The built-in ids end at 8, but numbering for the user's categories starts at
  // kFirstUserClassId, which the AddClass below shows to be 1024.
  EXPECT_EQ(classes->NextId(), kFirstUserClassId);
  EXPECT_EQ(loaded, 1);
  EXPECT_EQ(added, 5);
  EXPECT_TRUE(dataStore->IsLoaded(kCardClassSectionName));
  // The tree came from no file, so the section has to be marked modified for SaveAllModified to
  // write it.
  EXPECT_TRUE(dataStore->IsModified(kCardClassSectionName));

  ASSERT_TRUE(classes->AddClass(std::make_unique<CardClassInfo>()));
  EXPECT_EQ(classes->Classes().back()->id, 1024);
  EXPECT_EQ(classes->NextId(), 1025);
}

// A tree made under Chinese gets the catalog's names, and the view's fixed items too.
TEST_F(CardClassManagerTest, TheDefaultTreeAndTheFixedItemsSpeakTheLanguageOfTheCatalog) {
  struct Case {
    const char* catalog;
    std::vector<std::wstring> stored, fixed;
  } cases[] = {
      {"zh_CN", {L"全部名片", L"同事", L"朋友", L"家人", L"商务"}, {L"垃圾箱", L"VIP", L"黑名单", L"搜索结果"}},
      {"zh_TW", {L"全部名片", L"同事", L"朋友", L"家人", L"商務"}, {L"垃圾桶", L"VIP", L"黑名單", L"搜尋結果"}},
  };
  // The program folder's catalogs.
  lindro::test::ScopedEnv program("LINDRO_APP_DIR", lindro::test::DistDir().string());
  // The reset comes after LINDRO_APP_DIR is set and before the manager is fetched again, so that
  // the catalogs are looked for in that folder.
  ResetLanguageManager();
  GetLanguageManager();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.catalog);
    SetCatalogLanguage(c.catalog);
    // This runs twice on the same store. The second round still expects exactly five names, so
    // building the tree has to replace the categories held and not add to them.
    classes->BuildDefaultTree();
    std::vector<std::wstring> stored;
    for (const auto& category : classes->Classes()) stored.push_back(category->name);
    EXPECT_EQ(stored, c.stored);
    RecordingTree tree;
    classes->FillClassTree(tree);
    ASSERT_EQ(tree.top.size(), 5u);
    EXPECT_EQ(tree.top[0]->text, c.stored[0]);
    std::vector<std::wstring> fixed;
    // Item 0 is the stored root, and the fixed items begin at 1. Their texts are looked up when
    // the view is filled, so they follow the catalog as well.
    for (size_t i = 1; i < tree.top.size(); ++i) fixed.push_back(tree.top[i]->text);
    EXPECT_EQ(fixed, c.fixed);
  }
  // Drops the manager, so that the tests after this one do not run with the zh_TW catalog chosen
  // last.
  ResetLanguageManager();
}

TEST_F(CardClassManagerTest, AddClassSkipsTakenIds) {
  DefaultTree();
  Append(1024, 0, L"A");
  Append(1025, 0, L"B");
  // AppendClass takes the id it is given and leaves the counter alone, so the counter now points
  // at a taken id. AddClass has to step over 1024 and 1025 to 1026 and leave 1027 as the next.
  ASSERT_EQ(classes->NextId(), 1024);
  classes->AddClass(std::make_unique<CardClassInfo>());
  EXPECT_EQ(classes->Classes().back()->id, 1026);
  EXPECT_EQ(classes->NextId(), 1027);
}

TEST_F(CardClassManagerTest, ChildrenPathsAndNames) {
  DefaultTree();
  Append(1024, 6, L"b");
  Append(1025, 6, L"B");
  Append(1026, 6, L"a");
  Append(1027, 1026, L"Deep");
  Append(1028, 0, L"Later");
  CardClassList list;
  // The top level keeps the order of creation; deeper levels are in code-point order.
  EXPECT_EQ(classes->GetChildClasses(0, list), 5u);
  EXPECT_EQ(Ids(list), (std::vector<int32_t>{5, 6, 7, 8, 1028}));
  // The list still holds the five top-level categories. Exactly three ids are expected, so
  // GetChildClasses has to replace what it finds in the list.
  classes->GetChildClasses(6, list);
  EXPECT_EQ(Ids(list), (std::vector<int32_t>{1025, 1026, 1024}));  // B, a, b
  list.clear();
  EXPECT_EQ(classes->GetDescendants(6, list), 4u);
  // Depth first, each category ahead of its own children: 1027 follows its parent 1026 and comes
  // before 1024, the next sibling.
  EXPECT_EQ(Ids(list), (std::vector<int32_t>{1025, 1026, 1027, 1024}));
  EXPECT_TRUE(classes->IsDescendant(0, 1027));
  EXPECT_FALSE(classes->IsDescendant(1027, 6));

  // The search by name ignores case, so "A" finds the category named "a", and it looks at direct
  // children only, which is why "Deep" is not found below.
  EXPECT_EQ(classes->FindChildByName(6, L"A")->id, 1026);
  EXPECT_EQ(classes->FindChildByName(6, L"b")->id, 1025);  // the first of B and b in child order
  EXPECT_EQ(classes->FindChildByName(6, L"Deep"), nullptr);

  // The old text shows that the path is replaced and not appended to. An unknown id such as 4711
  // leaves an empty string.
  std::wstring path = L"old";
  classes->GetClassPath(1027, path);
  EXPECT_EQ(path, Translate("Cards") + L"/" + Translate("Friend") + L"/a/Deep");
  classes->GetClassPath(0, path);
  EXPECT_EQ(path, Translate("Cards"));
  classes->GetClassPath(4711, path);
  EXPECT_EQ(path, L"");
  EXPECT_EQ(classes->GetParentId(1027), 1026);
  // An unknown id gives 0, the same answer as for a child of the root, so the result alone does
  // not tell whether the category exists.
  EXPECT_EQ(classes->GetParentId(4711), 0);
}

TEST_F(CardClassManagerTest, CanMoveClass) {
  DefaultTree();
  Append(1024, 5, L"Sub");
  Append(1025, 1024, L"Leaf");
  Append(1026, 6, L"Sub");
  // Category 1024 is named "Sub". The exact match below 6 blocks a move there, while "sub" below 7
  // does not: this check is case-sensitive, unlike FindChildByName.
  Append(1027, 7, L"sub");
  Append(-3, 0, L"Imported");
  const struct {
    int32_t id, newParent;
    bool allowed;
    const char* why;
  } cases[] = {
      {1024, 8, true, "to another category"},
      {1024, 7, true, "a name differing only in case"},
      {1024, 6, false, "the new parent has a child of the same name"},
      {1024, 1025, false, "into its own sub-tree"},
      {1024, 1024, false, "onto itself"},
      {1024, 5, false, "onto its current parent"},
      {1024, 4, false, "into Search Result"},
      {1024, -3, false, "under an imported category"},
      {-3, 5, false, "an imported category"},
      {2, 5, false, "a virtual id"},
      {4711, 5, false, "an unknown id"},
      {5, 1024, false, "below itself"},
      {5, 6, true, "a top-level category down a level"},
  };
  for (const auto& c : cases) EXPECT_EQ(classes->CanMoveClass(c.id, c.newParent), c.allowed) << c.why;
}

TEST_F(CardClassManagerTest, DeleteClassTree) {
  DefaultTree();
  Append(1024, 5, L"Sub");
  CardInfo* inRoot = AddIn(0, L"Root card");
  CardInfo* inSub = AddIn(1024, L"Sub card", "13800138000");
  CardInfo* elsewhere = AddIn(6, L"Friend card");
  // Saving clears the modified marks, so the checks below see only what the deletions do.
  dataStore->SaveAllModified();

  // 1 to 4 are the view's fixed items and 4711 does not exist. A refused deletion must not mark
  // the section modified either.
  for (int32_t id : {1, 2, 3, 4, 4711}) {
    EXPECT_FALSE(classes->DeleteClassTree(id)) << id;
    EXPECT_FALSE(dataStore->IsModified(kCardClassSectionName)) << id;
  }
  int classesRemoved = 0, cardsRemoved = 0;
  boost::signals2::scoped_connection a =
      GetCardClassEvents().Removed.connect([&](const CardClassInfo* c) { classesRemoved += c == nullptr; });
  boost::signals2::scoped_connection b =
      GetCardEvents().Removed.connect([&](const CardInfo* c) { cardsRemoved += c == nullptr; });

  ASSERT_TRUE(classes->DeleteClassTree(5));
  // Deletion only sets a flag: both categories can still be found by id, which is what lets
  // RestoreCard bring them back.
  EXPECT_TRUE(classes->FindById(5)->deleted && classes->FindById(1024)->deleted);
  EXPECT_FALSE(classes->FindById(6)->deleted);
  EXPECT_TRUE(inSub->trash);
  EXPECT_FALSE(elsewhere->trash);
  // A card in the Trash no longer answers to its number, although the card object itself still
  // exists.
  EXPECT_EQ(cards->FindByNumber("13800138000"), nullptr);
  EXPECT_EQ(classesRemoved, 1);
  EXPECT_EQ(cardsRemoved, 1);
  EXPECT_TRUE(dataStore->IsModified(kCardClassSectionName) && dataStore->IsModified(kCardsSectionName));

  // The root stays; everything else goes.
  ASSERT_TRUE(classes->DeleteClassTree(0));
  for (const auto& c : classes->Classes()) EXPECT_EQ(c->deleted, c->id != 0) << c->id;
  for (const CardInfo* card : {inRoot, inSub, elsewhere}) EXPECT_TRUE(card->trash);
}

TEST_F(CardClassManagerTest, ARestoredCardIsFoundByNumberAndItsPathRestored) {
  DefaultTree();
  Append(1024, 5, L"Sub");
  Append(1025, 1024, L"Leaf");
  CardInfo* card = AddIn(1025, L"Card", "13800138000");
  ASSERT_EQ(cards->FindByNumber("13800138000"), card);
  ASSERT_TRUE(classes->DeleteClassTree(5));
  ASSERT_EQ(cards->FindByNumber("13800138000"), nullptr);
  dataStore->SaveAllModified();

  int changed = 0;
  boost::signals2::scoped_connection a =
      GetCardEvents().Changed.connect([&](const CardInfo* c) { changed += c == card; });
  EXPECT_FALSE(classes->RestoreCard(4711));
  ASSERT_TRUE(classes->RestoreCard(card->cardId));
  EXPECT_FALSE(card->trash);
  EXPECT_EQ(cards->FindByNumber("13800138000"), card);  // at once, not after the next start
  EXPECT_EQ(changed, 1);
  // The restore climbs from the card's category 1025 through 1024 to 5, because a category left
  // deleted on the way would keep the card out of the view.
  for (int32_t id : {1025, 1024, 5}) EXPECT_FALSE(classes->FindById(id)->deleted) << id;
  EXPECT_TRUE(dataStore->IsModified(kCardClassSectionName) && dataStore->IsModified(kCardsSectionName));
}

TEST_F(CardClassManagerTest, PurgeKeepsDeletedCategoriesThatHoldCards) {
  DefaultTree();
  Append(1024, 5, L"Empty", true);
  Append(1025, 5, L"Holds a card in the Trash", true);
  Append(1026, 5, L"Parent of a card", true);
  Append(1027, 1026, L"Child with a card", true);
  Append(-7, 0, L"Imported, empty", true);
  // The flag is set directly on the card. A card in the Trash still counts as held, so 1025 has to
  // survive for the card to be restored into it.
  AddIn(1025, L"Trashed")->trash = true;
  AddIn(1027, L"Below");
  classes->FindById(0)->deleted = true;  // the root is never purged
  classes->PurgeDeletedClasses();
  // Gone are 1024 and -7, which hold nothing. 1026 has no card of its own but stays as the parent
  // of 1027, which has one.
  EXPECT_EQ(Ids(), (std::vector<int32_t>{0, 5, 6, 7, 8, 1025, 1026, 1027}));
}

TEST_F(CardClassManagerTest, CardsOfAClassAndSearchWithin) {
  DefaultTree();
  Append(1024, 5, L"Sub");
  AddIn(5, L"Zed", "13800000001");
  AddIn(1024, L"Amy", "13800000002");
  AddIn(1024, L"Bin", "13800000003")->trash = true;
  AddIn(6, L"Other", "13800000004");
  CardList list;
  const auto names = [&] {
    std::vector<std::wstring> out;
    for (const CardInfo* card : list) out.push_back(card->name);
    return out;
  };
  // The first flag adds the sub-categories and the second the Trash: Zed alone, then Amy from
  // 1024, then Bin as well. The list comes back sorted by name, although Zed was added first.
  EXPECT_EQ(classes->GetCardsOfClass(5, list, false, false), 1u);
  EXPECT_EQ(classes->GetCardsOfClass(5, list, true, false), 2u);
  EXPECT_EQ(names(), (std::vector<std::wstring>{L"Amy", L"Zed"}));
  EXPECT_EQ(classes->GetCardsOfClass(5, list, true, true), 3u);
  EXPECT_EQ(classes->SearchCardsInClass(list, L"138", 5), 3u);  // the Trash included
  EXPECT_EQ(names(), (std::vector<std::wstring>{L"Amy", L"Bin", L"Zed"}));
  EXPECT_EQ(classes->SearchCardsInClass(list, L"138", 1024), 2u);
}

TEST_F(CardClassManagerTest, FillClassTree) {
  DefaultTree();
  Append(1024, 5, L"张三");
  Append(1025, 5, L"王五");
  Append(1026, 5, L"李四");
  Append(1027, 5, L"Gone", true);
  Append(1028, 1026, L"Leaf");
  Append(-9, 0, L"Imported");
  // Cleared everywhere first, so that the check after the fill shows the fill itself setting the
  // flag, and only for categories that are not deleted.
  for (const auto& c : classes->Classes()) c->enableAddSub = false;
  RecordingTree tree;
  classes->FillClassTree(tree);

  ASSERT_EQ(RecordingTree::Ids(tree.top), (std::vector<int32_t>{0, 1, 2, 3, 4}));
  RecordingTree::Node* root = tree.top[0];
  EXPECT_EQ(root->text, Translate("Cards"));
  EXPECT_EQ(tree.selected, root);
  EXPECT_EQ(classes->RootTreeItem(), root);
  EXPECT_TRUE(root->expanded);
  const std::pair<const char*, int> fixed[] = {{"Trash", 1}, {"VIP", 5}, {"Black List", 4}, {"Search Result", 2}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(tree.top[i + 1]->text, Translate(std::string(fixed[i].first)));
    EXPECT_EQ(tree.top[i + 1]->image, fixed[i].second);
  }
  // The top level in list order; the deleted category left out; below in the names' collation
  // (pinyin: li, wang, zhang), not by code points.
  EXPECT_EQ(RecordingTree::Ids(root->children), (std::vector<int32_t>{5, 6, 7, 8, -9}));
  EXPECT_EQ(root->children[4]->image, kClassImageImported);
  EXPECT_EQ(root->children[4]->selectedImage, kClassImageImported);
  RecordingTree::Node* colleague = root->children[0];
  // Code points would give 1024, 1026, 1025 (U+5F20, U+674E, U+738B), so this order can come only
  // from the collation.
  EXPECT_EQ(RecordingTree::Ids(colleague->children), (std::vector<int32_t>{1026, 1025, 1024}));
  EXPECT_EQ(RecordingTree::Ids(colleague->children[0]->children), (std::vector<int32_t>{1028}));
  EXPECT_FALSE(colleague->expanded);
  for (const auto& c : classes->Classes()) EXPECT_EQ(c->enableAddSub, !c->deleted) << c->id;

  RecordingTree again;
  // With a null parent the children of 5 become top items of this tree and 5 itself is not
  // inserted. With true as the last argument, 1026 comes out expanded, while Colleague above
  // stayed closed.
  classes->FillChildItems(again, nullptr, 5, true);
  EXPECT_EQ(RecordingTree::Ids(again.top), (std::vector<int32_t>{1026, 1025, 1024}));
  EXPECT_TRUE(again.top[0]->expanded);

  // With the store emptied there is no root, and then the fixed items are left out too.
  Request(OpDrop, 210, {});
  RecordingTree empty;
  classes->FillClassTree(empty);
  EXPECT_TRUE(empty.top.empty());
}

TEST_F(CardClassManagerTest, ClassSounds) {
  DefaultTree();
  // The category number goes into the path, so the expected default3 and default5 show which tone
  // was asked for. TearDown of the fixture takes this source away again.
  SetDefaultTonePathSource([](int category) { return L"/program/SysdefMusic/default" + std::to_wstring(category); });
  CardClassInfo* own = Append(1024, 0, L"Own sounds");
  own->useDefaultRing = false;
  own->ringMusic = L"ring.wav";
  own->useDefaultLeaveWord = false;  // no file: the default greeting
  own->useDefaultSms = false;        // no file: the default SMS tone
  CardClassInfo* defaults = Append(1025, 0, L"Defaults");
  defaults->ringMusic = L"ignored.wav";  // the use-default flag wins

  const auto sounds = [&](const CardInfo* card) {
    // The strings arrive holding the global sounds, and GetClassSounds overwrites only those the
    // category decides. Unchanged strings therefore mean that the global sound applies.
    std::wstring ring = L"global ring", word = L"global word", sms = L"global sms";
    classes->GetClassSounds(card, ring, word, sms);
    return std::vector<std::wstring>{ring, word, sms};
  };
  const std::vector<std::wstring> global{L"global ring", L"global word", L"global sms"};
  EXPECT_EQ(sounds(nullptr), global);
  EXPECT_EQ(sounds(AddIn(4711, L"No category")), global);
  EXPECT_EQ(sounds(AddIn(1025, L"Default")), global);
  EXPECT_EQ(sounds(AddIn(1024, L"Own")), (std::vector<std::wstring>{L"ring.wav", L"/program/SysdefMusic/default3",
                                                                    L"/program/SysdefMusic/default5"}));

  // Without the ring-tone library: the program folder's default tones by the settings' names.
  SetDefaultTonePathSource({});
  lindro::test::TempDir program;
  lindro::test::ScopedEnv appDir("LINDRO_APP_DIR", program.path().string());
  EXPECT_EQ(DefaultTonePath(kToneIncomingSms),
            (program.path() / "SysdefMusic").wstring() + L"/" + DefaultToneName(kToneIncomingSms));
}

TEST_F(CardClassManagerTest, ARemovedSoundFileFallsBackToTheDefaults) {
  DefaultTree();
  CardClassInfo* a = Append(1024, 0, L"A");
  a->useDefaultRing = false;
  a->ringMusic = L"Song.MP3";
  CardClassInfo* b = Append(1025, 0, L"B");
  b->useDefaultSms = false;
  b->smsMusic = L"song.mp3";
  b->useDefaultLeaveWord = false;
  b->leaveWordMusic = L"other.wav";
  dataStore->SaveAllModified();
  int changed = 0;
  boost::signals2::scoped_connection connection =
      GetCardClassEvents().Changed.connect([&](const CardClassInfo* c) { changed += c == nullptr; });

  classes->OnSoundFileRemoved(L"nothing.wav");
  // Category A has an empty SMS sound name. An empty argument must not match such names, or it
  // would report a change where no file was in use.
  classes->OnSoundFileRemoved(L"");
  EXPECT_EQ(changed, 0);
  EXPECT_FALSE(dataStore->IsModified(kCardClassSectionName));

  // The name is matched without regard to case and against each kind of sound: it clears the ring
  // of A and the SMS tone of B, with one null notice for both.
  classes->OnSoundFileRemoved(L"SONG.mp3");
  EXPECT_EQ(changed, 1);
  EXPECT_TRUE(a->ringMusic.empty() && a->useDefaultRing);
  EXPECT_TRUE(b->smsMusic.empty() && b->useDefaultSms);
  EXPECT_EQ(b->leaveWordMusic, L"other.wav");
  EXPECT_FALSE(b->useDefaultLeaveWord);
  EXPECT_TRUE(dataStore->IsModified(kCardClassSectionName));
}

// Stored data with a cycle of parent ids: every walk stops. 1100 and 1101 are each other's
// parent; 1200 -> 1201 -> 1202 -> 1200 is a loop of three; the root reaches neither.
TEST_F(CardClassManagerTest, CyclesOfParentIdsEndEveryWalk) {
  DefaultTree();
  Append(1100, 1101, L"Two A");
  Append(1101, 1100, L"Two B");
  Append(1200, 1202, L"Three A");
  Append(1201, 1200, L"Three B");
  Append(1202, 1201, L"Three C");
  CardInfo* card = AddIn(1201, L"In the loop", "13900000000");

  // The path climbs until a category repeats and is written from the top down. From 1200 it goes
  // to 1202, then 1201, and stops as 1200 comes round: "Three B/Three C/Three A".
  const struct {
    int32_t id;
    std::wstring path;
    std::vector<int32_t> below;  // the category itself comes round again, listed once
  } cases[] = {
      {1100, L"Two B/Two A", {1101, 1100}},
      {1200, L"Three B/Three C/Three A", {1201, 1202, 1200}},
      {1201, L"Three C/Three A/Three B", {1202, 1200, 1201}},
  };
  for (const auto& c : cases) {
    std::wstring path;
    classes->GetClassPath(c.id, path);
    EXPECT_EQ(path, c.path) << c.id;
    CardClassList below;
    classes->GetDescendants(c.id, below);
    EXPECT_EQ(Ids(below), c.below) << c.id;
    EXPECT_TRUE(classes->IsDescendant(c.id, c.id)) << c.id;
    EXPECT_TRUE(classes->CanMoveClass(c.id, 5)) << c.id;  // a move out of the loop mends it
    EXPECT_FALSE(classes->CanMoveClass(c.id, c.below.front())) << c.id;
    CardList list;
    // The card sits in 1201, so each start inside the loop of three finds it exactly once, and the
    // loop of two finds nothing.
    EXPECT_EQ(classes->GetCardsOfClass(c.id, list, true, true), c.id == 1100 ? 0u : 1u) << c.id;
    RecordingTree tree;
    classes->FillChildItems(tree, nullptr, c.id, true);
    ASSERT_EQ(tree.top.size(), 1u) << c.id;
    // Neither the top item nor the starting category counts among the children. From 1200, item
    // 1201 is on top with 1202 as its one child; from 1100, item 1101 has none.
    EXPECT_EQ(tree.top[0]->children.size(), c.below.size() - 2) << c.id;
  }

  EXPECT_TRUE(classes->DeleteClassTree(1200));
  for (int32_t id : {1200, 1201, 1202}) EXPECT_TRUE(classes->FindById(id)->deleted) << id;
  EXPECT_TRUE(card->trash);
  EXPECT_TRUE(classes->RestoreCard(card->cardId));
  EXPECT_EQ(cards->FindByNumber("13900000000"), card);
  for (int32_t id : {1200, 1201, 1202}) EXPECT_FALSE(classes->FindById(id)->deleted) << id;
  // The flags are set directly, so that RestoreClassPath alone is tested: it climbs from 1100 to
  // 1101 and has to stop on meeting 1100 again.
  classes->FindById(1100)->deleted = classes->FindById(1101)->deleted = true;
  EXPECT_TRUE(classes->RestoreClassPath(1100));
  EXPECT_FALSE(classes->FindById(1100)->deleted || classes->FindById(1101)->deleted);

  RecordingTree tree;
  classes->FillClassTree(tree);
  // Only 5 to 8 appear. The fill goes down from the root, and no category in either loop has a
  // parent that leads there.
  EXPECT_EQ(tree.top[0]->children.size(), 4u);
}

}  // namespace
