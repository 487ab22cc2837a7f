#pragma once
// A category store of its own beside the card store of CardStoreTest, registered with the same
// private data-file store.
#include <memory>
#include <sstream>

#include "card_store_fixture.h"
#include "contacts/card_class_manager.h"

class CardClassManagerTestAccess {
 public:
  static std::unique_ptr<CardClassManager> Create(CardManager& cards, DataStore& store) {
    return std::unique_ptr<CardClassManager>(new CardClassManager(&cards, store));
  }
};

namespace lindro::test {

class CardClassStoreTest : public CardStoreTest {
 protected:
  void SetUp() override {
    CardStoreTest::SetUp();
    classes = CardClassManagerTestAccess::Create(*cards, *dataStore);
    CardClassManager* store = classes.get();
    dataStore->RegisterSection(
        kCardClassSectionName, kCardClassSectionVersion,
        [store](DataStoreRequest& request) { return store->OnDataRequest(request); }, true, kMaxCardClassFileBytes);
  }
  void TearDown() override {
    classes.reset();
    SetDefaultTonePathSource({});
    CardStoreTest::TearDown();
  }

  bool Request(int32_t operation, int32_t version, const std::filesystem::path& path) {
    DataStoreRequest request;
    request.operation = operation;
    request.version = version;
    request.codePage = version >= 210 ? 65001 : 0;
    request.path.AssignString(path.wstring());
    // A save writes into the stream the store hands over; its bytes become the file.
    std::ostringstream saved(std::ios::binary);
    if (operation == OpSave) request.output = &saved;
    if (!classes->OnDataRequest(request)) return false;
    if (operation == OpSave) lindro::test::WriteFileBytes(path, saved.str());
    return true;
  }

  // A category appended with the id and parent given.
  CardClassInfo* Append(int32_t id, int32_t parentId, const std::wstring& name, bool deleted = false) {
    auto category = std::make_unique<CardClassInfo>();
    category->id = id;
    category->parentId = parentId;
    category->name = name;
    category->deleted = deleted;
    CardClassInfo* appended = category.get();
    classes->AppendClass(std::move(category));
    return appended;
  }

  // A card of the category, added to the card store.
  CardInfo* AddIn(int32_t classId, const std::wstring& name, const std::string& mobile = {}) {
    auto card = std::make_unique<CardInfo>();
    card->name = name;
    card->classId = classId;
    if (!mobile.empty()) card->SetField(kFieldMobile1, mobile);
    CardInfo* added = card.get();
    EXPECT_TRUE(cards->AddCard(std::move(card)));
    return added;
  }

  std::vector<int32_t> Ids() const {
    std::vector<int32_t> ids;
    for (const auto& category : classes->Classes()) ids.push_back(category->id);
    return ids;
  }
  static std::vector<int32_t> Ids(const CardClassList& list) {
    std::vector<int32_t> ids;
    for (const CardClassInfo* category : list) ids.push_back(category->id);
    return ids;
  }

  std::unique_ptr<CardClassManager> classes;
};

}  // namespace lindro::test
