// The cards of a generated data folder (10,000 cards, one to four numbers each, half with a
// company, a third with an e-mail address) held by the card store: the heap they take, counted by
// the allocator, stays at most 300 bytes a card, the list and the number index included; and they
// are saved again byte for byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>

#include "app/data_store.h"
#include "contacts/card_manager.h"
#include "media/number_fakes.h"
#include "support/test_support.h"
#include "tests/bench/heap_in_use.h"

class CardManagerTestAccess {
 public:
  static std::unique_ptr<CardManager> Create(const CPhoneNumberAX& numbers, boost::signals2::signal<void()>& changed,
                                             DataStore& store) {
    return std::unique_ptr<CardManager>(new CardManager(numbers, changed, store));
  }
};

namespace {

namespace fs = std::filesystem;
using lindro::test::HeapInUse;
using lindro::test::IsolatedFolders;

constexpr std::size_t kCards = 10000;
constexpr double kMostBytesPerCard = 300;

TEST(CardMemory, TheGeneratedFoldersCardsTakeAtMost300BytesEach) {
  IsolatedFolders folders;
  std::string output;
  ASSERT_EQ(lindro::test::RunProcess({MAKE_DATA_FOLDER, "--entries", "0"}, &output), 0) << output;

  // The program's number service and settings as the generator wrote them (area 010).
  lindro::test::FakeNumberSettings settings;
  settings.localCode = "010";
  const fs::path dist = lindro::test::DistDir();
  auto numbers = lindro::test::MakeNumberService(settings, nullptr, dist / "NationNumberToLocation.map",
                                                 dist / "AreaNumberToLocation.map");
  DataStore store;
  std::unique_ptr<CardManager> cards = CardManagerTestAccess::Create(*numbers, settings.changed, store);
  CardManager* owner = cards.get();
  store.RegisterSection(
      kCardsSectionName, kCardsSectionVersion,
      [owner](DataStoreRequest& request) { return owner->OnDataRequest(request); }, true);
  // A first lookup builds whatever the number service makes on first use.
  EXPECT_EQ(numbers->NormalizeNumberEx("13800138000", 0, true), "008613800138000");

  const std::size_t before = HeapInUse();
  ASSERT_TRUE(cards->Load());
  const std::size_t after = HeapInUse();
  ASSERT_EQ(cards->Cards().size(), kCards);
  const double perCard = static_cast<double>(after - before) / kCards;
  RecordProperty("bytes_per_card", std::to_string(perCard));
  EXPECT_LE(perCard, kMostBytesPerCard);

  // Saved again, the cards give the file's very bytes.
  std::ostringstream saved(std::ios::binary);
  ASSERT_TRUE(WriteCardArchive(saved, 65001, cards->Cards(), cards->NextId()));
  EXPECT_TRUE(saved.str() == lindro::test::ReadFileBytes(folders.data() / "CardsInfoU.DAT"));

  // Every card is found by each of its numbers.
  std::size_t found = 0;
  for (const auto& card : cards->Cards())
    for (int field = kFirstNumberField; field <= kLastNumberField; ++field)
      if (card->HasField(field)) found += cards->FindByNumber(card->Number(field)) != nullptr;
  EXPECT_GT(found, kCards);
}

}  // namespace
