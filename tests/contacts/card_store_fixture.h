#pragma once
// A card store of its own over a data-file store in private folders, with the shared number
// service of the contacts tests.
#include <memory>

#include "app/data_store.h"
#include "app/signals.h"
#include "contacts/card_manager.h"
#include "contacts_fixture.h"
#include "support/test_support.h"

class CardManagerTestAccess {
 public:
  static std::unique_ptr<CardManager> Create(const CPhoneNumberAX& numbers, boost::signals2::signal<void()>& changed,
                                             DataStore& store) {
    return std::unique_ptr<CardManager>(new CardManager(numbers, changed, store));
  }
  static std::size_t IndexEntries(const CardManager& manager) { return manager.index_.Size(); }
};

namespace lindro::test {

class CardStoreTest : public ContactsTest {
 protected:
  void SetUp() override {
    ContactsTest::SetUp();
    folders_ = std::make_unique<IsolatedFolders>();
    dataStore = std::make_unique<DataStore>();
    cards = CardManagerTestAccess::Create(*numbers, settings.changed, *dataStore);
    CardManager* store = cards.get();  // still valid while the store saves from its destructor
    dataStore->RegisterSection(
        kCardsSectionName, kCardsSectionVersion,
        [store](DataStoreRequest& request) { return store->OnDataRequest(request); }, true, kMaxCardsFileBytes);
  }
  void TearDown() override {
    cards.reset();
    dataStore.reset();
    folders_.reset();
    ContactsTest::TearDown();
  }

  // A card with a name and numbers by field index, added to the store.
  CardInfo* Add(const std::wstring& name, std::initializer_list<std::pair<int, std::string>> fields = {},
                bool trash = false) {
    auto card = std::make_unique<CardInfo>();
    card->name = name;
    card->trash = trash;
    for (const auto& [index, number] : fields) card->SetField(index, number);
    CardInfo* added = card.get();
    EXPECT_TRUE(cards->AddCard(std::move(card)));
    return added;
  }

  std::unique_ptr<DataStore> dataStore;
  std::unique_ptr<CardManager> cards;

 private:
  std::unique_ptr<IsolatedFolders> folders_;
};

}  // namespace lindro::test
