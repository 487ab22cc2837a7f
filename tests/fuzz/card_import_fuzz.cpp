// The card import from any bytes, as a card backup or an address-book file: it ends, adds no more
// cards than the file has records, says in its closing box how many it added, never stores a
// virtual category id or a field longer than the import holds, and leaves every category with a
// way up to the root.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <sstream>
#include <string>

#include "app/data_store.h"
#include "app/language.h"
#include "app/message_box.h"
#include "contacts/card_class_manager.h"
#include "contacts/card_manager.h"
#include "contacts/card_transfer.h"
#include "media/number_fakes.h"
#include "platform/codepage/codepage.h"
#include "support/test_support.h"

class CardManagerTestAccess {
 public:
  static std::unique_ptr<CardManager> Create(const CPhoneNumberAX& numbers, boost::signals2::signal<void()>& changed,
                                             DataStore& store) {
    return std::unique_ptr<CardManager>(new CardManager(numbers, changed, store));
  }
};

class CardClassManagerTestAccess {
 public:
  static std::unique_ptr<CardClassManager> Create(CardManager& cards, DataStore& store) {
    return std::unique_ptr<CardClassManager>(new CardClassManager(&cards, store));
  }
};

namespace {

void Check(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "card import: %s\n", what);
  std::abort();
}

// Yes, then Yes to all, No, No to all in turn; OK for every other box.
struct Boxes : IMessageBoxPresenter {
  int turn = 0;
  std::wstring last;
  int Show(PromptParent, const std::wstring& text, const std::wstring&, uint32_t style) override {
    last = text;
    if ((style & 0xF) != msgbox::kYesAllNoAll) return msgbox::kIdOk;
    static const int answers[] = {msgbox::kIdYes, msgbox::kIdYesToAll, msgbox::kIdNo, msgbox::kIdNoToAll};
    return answers[turn++ % 4];
  }
};

// The proposal, with the name in the first column when nothing took it; backups once with their
// own categories and once in one category, by the input's length.
struct Mapping : ICardMappingPrompt {
  std::optional<CardImportSettings> AskMapping(const CardMappingRequest& request, PromptParent) override {
    CardImportSettings settings = InitialImportSettings(request, *GetCardFieldNames(0, kLanguageEnglishUs));
    if (settings.columnOfField[kFieldName] < 0) settings.columnOfField[kFieldName] = 0;
    settings.oneCategory = oneCategory;
    return settings;
  }
  bool oneCategory = false;
};

struct World {
  lindro::test::IsolatedFolders folders;
  lindro::test::FakeNumberSettings settings;
  std::unique_ptr<CPhoneNumberAX> numbers;
  DataStore store;
  std::unique_ptr<CardManager> cards;
  std::unique_ptr<CardClassManager> classes;
  std::shared_ptr<Boxes> boxes = std::make_shared<Boxes>();
  Mapping mapping;

  World() {
    platform::codepage::SetAnsiCodePage(platform::codepage::kGbk);
    settings.localCode = "010";
    numbers = lindro::test::MakeNumberService(settings, nullptr);
    cards = CardManagerTestAccess::Create(*numbers, settings.changed, store);
    classes = CardClassManagerTestAccess::Create(*cards, store);
    SetMessageBoxPresenter(boxes);
  }
};

World& TheWorld() {
  static World world;
  return world;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  World& world = TheWorld();
  DataStoreRequest drop;
  drop.operation = 3;
  world.cards->OnDataRequest(drop);
  world.classes->OnDataRequest(drop);
  world.classes->BuildDefaultTree();
  world.boxes->turn = 0;
  world.mapping.oneCategory = size % 2 == 1;

  const std::string bytes(reinterpret_cast<const char*>(data), size);
  CardTransferContext context;
  context.cards = world.cards.get();
  context.classes = world.classes.get();
  context.numbers = world.numbers.get();
  context.mapping = &world.mapping;
  context.languageId = kLanguageEnglishUs;
  // In the encoding the program would choose for the file: UTF-16, UTF-8 with or without a mark.
  context.openReader = [&](const std::filesystem::path&) -> std::unique_ptr<Csv::IStreamInterface> {
    return Csv::MakeCsvReader(std::make_shared<std::istringstream>(bytes));
  };
  const std::optional<int32_t> shown = ImportCardsFromCsv(context, std::wstring(L"fuzz.csv"), kClassRoot);

  const std::size_t added = world.cards->Cards().size();
  std::size_t lineEnds = 0;
  for (char c : bytes) lineEnds += c == '\n' || c == '\r';
  Check(added <= lineEnds, "more cards than records");
  Check(shown.has_value() == (added > 0), "the view follows only an import that added cards");
  Check(added == 0 || world.boxes->last.find(std::to_wstring(added) + L" card(s) has been imported") == 0,
        "the closing box counts the cards added");
  for (const auto& card : world.cards->Cards()) {
    Check(!card->name.empty() && world.classes->FindById(card->classId), "a card without name or category");
    for (int field = 0; field < kCardFieldCount; ++field)
      Check(card->GetField(field).size() <= Csv::kMaxFieldChars, "a field longer than the import holds");
  }
  const std::size_t count = world.classes->Classes().size();
  for (const auto& category : world.classes->Classes()) {
    Check(category->id < kClassTrash || category->id > kClassSearchResult, "a virtual category stored");
    std::set<int32_t> seen;
    const CardClassInfo* at = category.get();
    while (at && at->id != kClassRoot) {
      Check(seen.insert(at->id).second && seen.size() <= count, "a loop of parents");
      at = world.classes->FindById(at->parentId);
    }
    Check(at != nullptr, "a category with no way up to the root");
  }
  return 0;
}
