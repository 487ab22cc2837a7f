// The contact download and the server data import against tests/fakes/contact_server.py, which
// checks every request byte by byte; the served files are made by make_server_import_files.py.
#include "contacts/contact_download.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/paths.h"
#include "contacts/card_class_fixture.h"
#include "fakes/script_server_process.h"
#include "support/test_support.h"

namespace lindro::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Runs the contact download and the import against a real server process on the loopback address,
// then looks at three things: the files in the data folder, the stores, and the request lines the
// server logged. SetUp fills a temporary folder with served files and starts the server on it;
// tests add or overwrite files there and switch the server's answers with control lines. Timeouts
// and the service list belong to the process, not the fixture, so TearDown puts them back for the
// next test.
class ContactServerTest : public CardClassStoreTest {
 protected:
  void SetUp() override {
    CardClassStoreTest::SetUp();
    const std::string script = (SourceDir() / "tests/contacts/make_server_import_files.py").string();
    // The files are made before the server starts on their folder. A failed assertion here ends
    // SetUp with server_ still null; TearDown still runs, and its reset does nothing on null.
    ASSERT_EQ(RunProcess({Python3(), script, root_.path().string()}), 0);
    server_ = std::make_unique<ScriptServerProcess>(
        std::vector<std::string>{Python3(), (SourceDir() / "tests/fakes/contact_server.py").string(), "--root",
                                 root_.path().string()},
        "contact_server.py");
    SetDownloadTimeouts({lindro::test::kEventDeadline, lindro::test::kEventDeadline});
  }
  void TearDown() override {
    server_.reset();
    SetDownloadTimeouts({});
    ProcessServiceList().clear();
    CardClassStoreTest::TearDown();
  }

  // The port comes from the running server, so a download works only between SetUp and the reset
  // in TearDown.
  bool Download(const std::wstring& name) { return DownloadContactFile(name, server_->port(), "127.0.0.1"); }
  // The control call returns the first line of the reply and readLine the following ones, up to
  // END. An END that comes first gives an empty list, which is how tests show that nothing was
  // asked.
  std::vector<std::string> Requests() {
    std::vector<std::string> lines;
    for (std::string line = server_->control("requests"); line != "END"; line = server_->readLine())
      lines.push_back(line);
    return lines;
  }
  // The data folder holds only these files: no temporary one is left behind.
  std::vector<std::string> DataFiles() {
    std::vector<std::string> names;
    const fs::path folder(DataDirectory().Native());
    if (fs::exists(folder))
      for (const auto& entry : fs::directory_iterator(folder))
        if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
    // Directory order is unspecified, so names are sorted by byte value for comparison; UTF-8
    // Chinese names come after ASCII ones.
    std::sort(names.begin(), names.end());
    return names;
  }
  ServiceList Servers() {
    ServiceInfo server;
    server.port = server_->port();
    server.SetAddress("127.0.0.1");
    return {server};
  }
  // Imported entries are told from the user's own by a negative id. The list keeps the store's
  // order, so comparisons check order as well.
  std::vector<std::pair<int32_t, int32_t>> ImportedClasses() {
    std::vector<std::pair<int32_t, int32_t>> list;
    for (const auto& category : classes->Classes())
      if (category->id < 0) list.emplace_back(category->id, category->parentId);
    return list;
  }
  std::vector<std::pair<std::wstring, int32_t>> ImportedCards() {
    std::vector<std::pair<std::wstring, int32_t>> list;
    for (const auto& card : cards->Cards())
      if (card->classId < 0) list.emplace_back(card->name, card->classId);
    return list;
  }

  TempDir root_;
  std::unique_ptr<ScriptServerProcess> server_;
};

// Sets the high bit, which makes the id negative as an int32_t: Top(5) is 0x80000005, or
// -2147483643, and Top(0) is the smallest int32_t.
constexpr int32_t Top(uint32_t id) { return static_cast<int32_t>(id | 0x80000000u); }

TEST_F(ContactServerTest, ReceivedFilesLandInTheDataFolderFromExactRequests) {
  WriteFileBytes(root_ / "名片.Dat", "cards of a Chinese name");
  WriteFileBytes(root_ / "Empty.Dat", "");
  ASSERT_TRUE(Download(kServerClassFile));
  ASSERT_TRUE(Download(L"名片.Dat"));
  ASSERT_TRUE(Download(L"Empty.Dat"));  // size 0: an empty file
  EXPECT_EQ(ReadFileBytes(ContactFilePath(kServerClassFile)), ReadFileBytes(root_ / "ClassBase.Dat"));
  EXPECT_EQ(ReadFileBytes(ContactFilePath(L"名片.Dat")), "cards of a Chinese name");
  EXPECT_TRUE(fs::exists(ContactFilePath(L"Empty.Dat")));
  EXPECT_EQ(fs::file_size(ContactFilePath(L"Empty.Dat")), 0u);
  EXPECT_EQ(ContactFilePath(L"Empty.Dat").parent_path(), fs::path(DataDirectory().Native()));
  EXPECT_EQ(Requests(), (std::vector<std::string>{"R ClassBase.Dat", "R 名片.Dat", "R Empty.Dat"}));
  EXPECT_EQ(DataFiles(), (std::vector<std::string>{"ClassBase.Dat", "Empty.Dat", "名片.Dat"}));
}

TEST_F(ContactServerTest, RefusalsAndBrokenTransfersKeepThePreviousFile) {
  const struct {
    const char* mode;  // null: the server has no such file
    const wchar_t* name;
  } cases[] = {{"refuse", L"ClassBase.Dat"}, {nullptr, L"Missing.Dat"}, {"short", L"ClassBase.Dat"},
               {"cut", L"CardBase.Dat"},    {"silent", L"CardBase.Dat"}};
  // The second timeout drops to 200ms so that the silent case fails quickly instead of waiting for
  // the full event deadline.
  SetDownloadTimeouts({lindro::test::kEventDeadline, 200ms});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode ? c.mode : "missing");
    const fs::path target = ContactFilePath(c.name);
    fs::create_directories(target.parent_path());
    WriteFileBytes(target, "previous");
    if (c.mode) {
      // Sends a line such as "mode CardBase.Dat cut". The name is compared as a std::wstring
      // because c.name is a pointer, and == on pointers would not compare the text.
      ASSERT_EQ(server_->control(std::string("mode ") + (c.name == std::wstring(L"CardBase.Dat") ? "CardBase.Dat"
                                                                                               : "ClassBase.Dat") +
                                 " " + c.mode),
                "OK");
    }
    EXPECT_FALSE(Download(c.name));
    EXPECT_EQ(ReadFileBytes(target), "previous");
    fs::remove(target);
    // With the target removed, whatever is still in the folder was left by the failed download.
    EXPECT_TRUE(DataFiles().empty());
    // ClassBase.Dat is served normally again before the next case; the CardBase.Dat cases each set
    // their own mode first.
    if (c.mode) server_->control(std::string("mode ClassBase.Dat ok"));
  }
  // One request per case: every failure came after the request had reached the server, and none
  // was retried.
  EXPECT_EQ(Requests().size(), 5u);
}

TEST_F(ContactServerTest, NamesThatAreNoPlainFileOrDoNotFitAreRefusedBeforeConnecting) {
  DownloadRequest request;
  // The longest name that fits: one place of the field stays free for the terminating zero,
  // checked below. The same name with one more x is among the refused ones.
  const std::wstring fits(kDownloadNameSize - 1, L'x');
  EXPECT_TRUE(BuildDownloadRequest(fits, request));
  EXPECT_EQ(request.fileName[kDownloadNameSize - 1], '\0');
  for (const std::wstring& name : {std::wstring(), std::wstring(L".."), std::wstring(L"a/b"), std::wstring(L"..\\x"),
                                   fits + L"x", std::wstring(L"\U0001F600.Dat")})
    EXPECT_FALSE(Download(name)) << name.size();
  EXPECT_EQ(Requests(), std::vector<std::string>{});
  EXPECT_EQ(ConnectTcp(1, "127.0.0.1"), -1);  // nothing listens there
  // 300 is beyond the range of an address byte.
  EXPECT_EQ(ConnectTcp(server_->port(), "300.1.2.3"), -1);
  EXPECT_EQ(ConnectTcp(server_->port(), "localhost"), -1);  // dotted decimal only
}

TEST_F(ContactServerTest, ServerListsAreCopiedWholeAndGrowOnDemand) {
  ServiceInfo first;
  first.port = 4000;
  first.SetAddress("10.0.0.1");
  // A value in the reserved bytes shows that the entry is copied whole, not just its port and
  // address.
  first.reserved[9] = 0x5A;
  ServiceList& program = ProcessServiceList();
  EXPECT_TRUE(program.empty());
  // Writing index 2 of an empty list grows it to three entries; the two before it stay at their
  // defaults, hence port 0 in copy[0].
  SetServiceInfoAt(program, 2, first);
  ASSERT_EQ(program.size(), 3u);
  // Starts longer than the source, so a size of 3 afterwards shows that the old content is
  // replaced rather than overlaid.
  ServiceList copy(5);
  CopyServiceList(copy);
  ASSERT_EQ(copy.size(), 3u);
  EXPECT_EQ(copy[2].Address(), "10.0.0.1");
  EXPECT_EQ(copy[2].port, 4000);
  EXPECT_EQ(copy[2].reserved[9], 0x5A);
  EXPECT_EQ(copy[0].port, 0);
}

TEST_F(ContactServerTest, ImportReplacesTheImportedCategoriesAndCardsOnlyWhenBothFilesAreWhole) {
  classes->BuildDefaultTree();
  // The negative id makes this category and its card count as imported, so the first import has
  // something to remove.
  Append(-5, 0, L"Old import");
  AddIn(-5, L"Old imported card");
  AddIn(kClassFriend, L"Own card");

  EXPECT_FALSE(ImportServerContactData({}, *cards, *classes));  // no server: nothing asked
  EXPECT_TRUE(Requests().empty());

  // Parents carry the high bit too, apart from the 0 above the top entry: 6 lies under 5, and 5
  // and 7 under Top(0).
  const std::vector<std::pair<int32_t, int32_t>> classesAfter{{Top(0), 0},
                                                               {Top(5), Top(0)},
                                                               {Top(6), Top(5)},
                                                               {Top(7), Top(0)}};
  const std::vector<std::pair<std::wstring, int32_t>> cardsAfter{{L"Server Ann", Top(5)}, {L"Server Bob", Top(6)}};
  for (int round = 0; round < 2; ++round) {  // a second import replaces the first
    ASSERT_TRUE(ImportServerContactData(Servers(), *cards, *classes));
    EXPECT_EQ(ImportedClasses(), classesAfter);
    EXPECT_EQ(ImportedCards(), cardsAfter);
  }
  EXPECT_EQ(classes->FindById(Top(5))->name, L"Sales");
  EXPECT_NE(cards->FindByNumber("13700000002"), nullptr);
  // The two server cards and the user's own card, which the imports leave alone.
  EXPECT_EQ(cards->Cards().size(), 3u);
  EXPECT_EQ(Requests(), (std::vector<std::string>{"R ClassBase.Dat", "R CardBase.Dat", "R ClassBase.Dat",
                                                  "R CardBase.Dat"}));

  // A card file cut short, or a refused category file, changes nothing.
  const CardInfo* ann = cards->Cards()[1].get();
  fs::copy_file(root_ / "cut" / "CardBase.Dat", root_ / "CardBase.Dat", fs::copy_options::overwrite_existing);
  EXPECT_FALSE(ImportServerContactData(Servers(), *cards, *classes));
  ASSERT_EQ(server_->control("mode ClassBase.Dat refuse"), "OK");
  EXPECT_FALSE(ImportServerContactData(Servers(), *cards, *classes));
  EXPECT_EQ(ImportedClasses(), classesAfter);
  EXPECT_EQ(ImportedCards(), cardsAfter);
  EXPECT_EQ(cards->Cards()[1].get(), ann);
}

}  // namespace
}  // namespace lindro::test
