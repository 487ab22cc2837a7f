// The card import and export: address-book files through the column mapping, card backups with
// their categories, duplicates, the round trip, and files that fail while they are read or written.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <deque>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/file_picker.h"
#include "app/language.h"
#include "card_class_fixture.h"
#include "contacts/card_transfer.h"
#include "csv_peer.h"
#include "platform/codepage/codepage.h"
#include "support/failing_buffer.h"
#include "support/test_support.h"

namespace lindro::test {
namespace {

struct Box {
  std::wstring text;
  std::wstring caption;
  uint32_t style = 0;
};

// Message boxes answered from a script (OK once it runs out).
struct ScriptedBoxes : IMessageBoxPresenter {
  std::deque<int> answers;
  std::vector<Box> shown;
  int Show(PromptParent, const std::wstring& text, const std::wstring& caption, uint32_t style) override {
    shown.push_back({text, caption, style});
    if (answers.empty()) return msgbox::kIdOk;
    const int answer = answers.front();
    answers.pop_front();
    return answer;
  }
};

struct ScriptedPicker : IFilePicker {
  std::optional<std::wstring> answer;
  std::vector<FilePickRequest> requests;
  std::optional<std::wstring> PickFolder(const FolderPickRequest&) override { return std::nullopt; }
  std::optional<FilePickResult> PickFiles(const FilePickRequest& request) override {
    requests.push_back(request);
    if (!answer) return std::nullopt;
    return FilePickResult{{*answer}, 1};
  }
};

// The mapping dialog: answers with its proposal, changed as the test says, or cancels.
struct ScriptedMapping : ICardMappingPrompt {
  uint16_t languageId = kLanguageEnglishUs;
  bool cancel = false;
  std::function<void(CardImportSettings&)> change;
  std::vector<CardMappingRequest> requests;
  std::optional<CardImportSettings> AskMapping(const CardMappingRequest& request, PromptParent) override {
    requests.push_back(request);
    if (cancel) return std::nullopt;
    CardImportSettings settings = InitialImportSettings(request, *GetCardFieldNames(0, languageId));
    if (change) change(settings);
    return settings;
  }
};

// Bytes that read until a limit and then fail like a broken disk.
class BreakingSource : public std::streambuf {
 public:
  BreakingSource(std::string bytes, std::size_t limit) : bytes_(std::move(bytes)) { BreakAt(limit); }

  // From now on reading stops and fails at the byte offset given.
  void BreakAt(std::size_t limit) {
    limit_ = std::min(limit, bytes_.size());
    setg(bytes_.data(), bytes_.data(), bytes_.data() + limit_);
  }

 protected:
  int_type underflow() override {
    if (limit_ < bytes_.size()) throw std::runtime_error("read error");
    return traits_type::eof();
  }
  pos_type seekoff(off_type off, std::ios::seekdir dir, std::ios::openmode) override {
    return dir == std::ios::beg ? seekpos(off, std::ios::in) : pos_type(off_type(-1));
  }
  pos_type seekpos(pos_type pos, std::ios::openmode) override {
    if (pos != 0) return pos_type(off_type(-1));
    setg(bytes_.data(), bytes_.data(), bytes_.data() + limit_);
    return pos;
  }

 private:
  std::string bytes_;
  std::size_t limit_;
};

// A line of /proc/self/status in kB ("VmHWM" ...), -1 when it cannot be read.
long StatusKb(const std::string& key) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind(key + ":", 0) == 0) return std::stol(line.substr(key.size() + 1));
  return -1;
}

// What a body run in a child process answered, and how much its peak memory grew while it ran.
struct ChildResult {
  bool ended = false;  // within the time that only guards a hang
  bool exitedCleanly = false;
  long peakGrowthKb = -1;
  std::string answer;
};

// Runs the body in a child process whose address space may grow by room bytes at most (a body that
// would hold more fails there instead of taking the machine's memory), and waits for it no longer
// than a hang takes.
ChildResult RunInChild(const std::function<std::string()>& body, std::size_t room) {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
#if !defined(__SANITIZE_ADDRESS__)
    const rlimit limit{static_cast<rlim_t>(StatusKb("VmSize")) * 1024 + room,
                       static_cast<rlim_t>(StatusKb("VmSize")) * 1024 + room};
    ::setrlimit(RLIMIT_AS, &limit);
#endif
    std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts from here
    const long before = StatusKb("VmHWM");
    std::string answer;
    try {
      answer = body();
    } catch (...) {
      ::_exit(3);
    }
    const std::string text = std::to_string(StatusKb("VmHWM") - before) + "\n" + answer;
    for (std::size_t done = 0; done < text.size();) {
      const ssize_t n = ::write(fds[1], text.data() + done, text.size() - done);
      if (n <= 0) ::_exit(4);
      done += static_cast<std::size_t>(n);
    }
    ::_exit(0);
  }
  ::close(fds[1]);
  ChildResult result;
  std::string text;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd fd{fds[0], POLLIN, 0};
    if (left.count() <= 0 || ::poll(&fd, 1, static_cast<int>(left.count())) == 0) break;
    char chunk[4096];
    const ssize_t n = ::read(fds[0], chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      result.ended = true;
      break;
    }
    text.append(chunk, static_cast<std::size_t>(n));
  }
  ::close(fds[0]);
  if (!result.ended) ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  result.exitedCleanly = result.ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  const std::size_t newline = text.find('\n');
  if (result.exitedCleanly && newline != std::string::npos) {
    result.peakGrowthKb = std::stol(text.substr(0, newline));
    result.answer = text.substr(newline + 1);
  }
  return result;
}

class CardTransferTest : public CardClassStoreTest {
 protected:
  void SetUp() override {
    CardClassStoreTest::SetUp();
    classes->BuildDefaultTree();
    boxes = std::make_shared<ScriptedBoxes>();
    picker = std::make_shared<ScriptedPicker>();
    SetMessageBoxPresenter(boxes);
    SetFilePicker(picker);
    context.cards = cards.get();
    context.classes = classes.get();
    context.numbers = numbers.get();
    context.mapping = &mapping;
    context.languageId = kLanguageEnglishUs;
  }
  void TearDown() override {
    SetMessageBoxPresenter(nullptr);
    SetFilePicker(nullptr);
    SetCardTransferModalChildSlot({});
    CardClassStoreTest::TearDown();
  }

  static std::filesystem::path Fixture(const std::string& name) {
    return SourceDir() / "tests/contacts/fixtures" / name;
  }

  std::optional<int32_t> Import(const std::filesystem::path& path, int32_t current = kClassRoot) {
    return ImportCardsFromCsv(context, platform::codepage::WidePath(path), current);
  }

  // Exports into the file given, as if the user chose it.
  void Export(const std::filesystem::path& path, int format, int32_t current, const CardList& shown,
              const std::wstring& treeText = L"") {
    picker->answer = platform::codepage::WidePath(path);
    ExportCardsToCsv(context, format, current, shown, treeText);
  }

  CardList AllCards() const {
    CardList list;
    for (const auto& card : cards->Cards()) list.push_back(card.get());
    return list;
  }

  CardInfo* Named(const std::wstring& name) const {
    for (const auto& card : cards->Cards())
      if (card->name == name) return card.get();
    return nullptr;
  }

  std::wstring LastBox() const { return boxes->shown.empty() ? L"" : boxes->shown.back().text; }

  // Both stores as a fresh installation has them: no card, the default categories.
  void EmptyStores() {
    ASSERT_TRUE(Request(3, 210, {}));
    DataStoreRequest drop;
    drop.operation = 3;
    ASSERT_TRUE(cards->OnDataRequest(drop));
    classes->BuildDefaultTree();
  }

  // A card backup written by hand: the English captions, cards by name and category column, the
  // category section.
  static std::string Backup(const std::vector<std::pair<std::string, std::string>>& cardRows,
                            const std::vector<std::string>& classRows) {
    std::string text;
    for (std::wstring_view caption : *GetCardFieldNames(2)) text += std::string(caption.begin(), caption.end()) + ",";
    text.back() = '\r';
    text += "\n";
    for (const auto& [name, classText] : cardRows) text += name + std::string(20, ',') + classText + "\r\n";
    if (!classRows.empty()) text += "****====QVFORMATCLASSDATA====****\r\n";
    for (const std::string& row : classRows) text += row + "\r\n";
    return text;
  }

  CardTransferContext context;
  ScriptedMapping mapping;
  std::shared_ptr<ScriptedBoxes> boxes;
  std::shared_ptr<ScriptedPicker> picker;
  TempDir dir;
};

TEST_F(CardTransferTest, AddressBookFilesImportThroughTheMapping) {
  // The Outlook layout in CP936: the empty "主要电话" and "商务电话 2" columns are passed over, so
  // the keyword "电话" gives the cordless phone to Office2, the first field it serves; home address, home post code and
  // category go to the memo. A row without a name fails.
  ASSERT_EQ(Import(Fixture("outlook_cp936.csv")), kClassRoot);
  ASSERT_EQ(cards->Cards().size(), 2u);
  const CardInfo* zhang = Named(L"张三");
  ASSERT_NE(zhang, nullptr);
  EXPECT_EQ(zhang->GetField(kFieldMobile1), L"13800138000");
  EXPECT_EQ(zhang->GetField(kFieldOffice2), L"8001");
  EXPECT_EQ(zhang->GetField(kFieldMsn), L"zs@hotmail.com");
  EXPECT_EQ(zhang->GetField(kFieldEmail), L"zhangsan@example.com");
  EXPECT_EQ(zhang->GetField(kFieldCompanyAddress), L"中关村大街1号");
  EXPECT_EQ(zhang->GetField(kFieldCompanyPostcode), L"100080");
  EXPECT_EQ(zhang->GetField(kFieldHomeAddress), L"");
  EXPECT_EQ(zhang->GetField(kFieldMemo), L"老客户\n家庭地址: 朝阳区2号\n家庭邮编: 100020\n类别: 朋友");
  EXPECT_EQ(zhang->cardType, kCardNormal);
  EXPECT_EQ(Named(L"李四")->GetField(kFieldHome), L"01087654321");
  EXPECT_EQ(LastBox(),
            L"2 card(s) has been imported successfully\n1 of card(s) failed due to bad format or duplication");
  EXPECT_EQ(boxes->shown.back().style, msgbox::kIconInformation);

  // The Outlook Express layout in CP936 with LF, into the current category.
  ASSERT_EQ(Import(Fixture("address_book_cp936.csv"), kClassFriend), kClassFriend);
  const CardInfo* wang = Named(L"王五");
  ASSERT_NE(wang, nullptr);
  EXPECT_EQ(wang->classId, kClassFriend);
  EXPECT_EQ(wang->GetField(kFieldMobile2), L"13500135000");
  EXPECT_EQ(wang->GetField(kFieldHome), L"01033334444");
  EXPECT_EQ(wang->GetField(kFieldHomeAddress), L"花园路4号");
  EXPECT_EQ(wang->GetField(kFieldMemo), L"同事\n公司所在街道: 科技路3号\n住宅所在地的邮政编码: 518001\n类别: 同事");
}

TEST_F(CardTransferTest, EnglishExportsWithAndWithoutTheMark) {
  for (const char* name : {"english_utf8.csv", "english_utf8_bom.csv"}) {
    SCOPED_TRACE(name);
    const auto& request = mapping.requests;
    ASSERT_TRUE(Import(Fixture(name), kClassColleague));
    const CardMappingRequest& asked = request.back();
    EXPECT_FALSE(asked.backup);
    EXPECT_EQ(asked.firstRecord[7], L"Acme, Inc.");
    const CardImportSettings proposal = InitialImportSettings(asked, *GetCardFieldNames(2));
    EXPECT_EQ(proposal.columnOfField[kFieldName], 0);
    EXPECT_EQ(proposal.columnOfField[kFieldMobile1], 2);
    EXPECT_EQ(proposal.columnOfField[kFieldEmail], 5);
    EXPECT_EQ(proposal.columnOfField[kFieldCompany], 7);
  }
  CardList anns;
  ASSERT_EQ(cards->FindByName(anns, L"Ann"), 1u);  // the second import of Ann asked and was declined
  EXPECT_EQ(anns[0]->GetField(kFieldMemo),
            L"\nLast Name: Smith\nBusiness Phone: 01062340000\nE-mail 2 Address: ann@home.example\nNotes: first "
            L"line\r\nsecond line");
  EXPECT_EQ(anns[0]->GetField(kFieldCompany), L"Acme, Inc.");
  EXPECT_NE(Named(L"Zoë"), nullptr);  // read as UTF-8 only with the mark
  EXPECT_NE(Named(L"Bob"), nullptr);
}

// Chinese names as python's csv module writes them in each encoding a user meets: UTF-8 with and
// without its mark, UTF-16 big- and little-endian with theirs, and GBK. Every file but the GBK
// one is read right whatever the interface's code page; GBK is read in code page 936.
TEST_F(CardTransferTest, ChineseNamesImportFromEveryEncodingOfPythonsCsv) {
  const std::vector<Csv::Record> records = {{L"First Name", L"Mobile Phone", L"Company"},
                                            {L"张三", L"13800138000", L"中关村科技"},
                                            {L"李四", L"13900139000", L"朝阳, 二号"},
                                            {L"王五", L"", L""}};
  struct Case {
    const char* encoding;
    unsigned codePage;
  } cases[] = {{"utf-8", 936},           {"utf-8", 1252},          {"utf-8-sig", 1252}, {"utf-16-be+mark", 936},
               {"utf-16-be+mark", 1252}, {"utf-16-le+mark", 1252}, {"gbk", 936}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.encoding) + " under " + std::to_string(c.codePage));
    platform::codepage::SetAnsiCodePage(c.codePage);
    EmptyStores();
    const auto file = dir / "names.csv";
    ASSERT_EQ(csv_peer::Write(file, records, c.encoding), 0);
    ASSERT_EQ(Import(file), kClassRoot);
    EXPECT_EQ(cards->Cards().size(), 3u);
    const CardInfo* zhang = Named(L"张三");
    ASSERT_NE(zhang, nullptr);
    EXPECT_EQ(zhang->GetField(kFieldMobile1), L"13800138000");
    EXPECT_EQ(zhang->GetField(kFieldCompany), L"中关村科技");
    ASSERT_NE(Named(L"李四"), nullptr);
    EXPECT_EQ(Named(L"李四")->GetField(kFieldCompany), L"朝阳, 二号");
    EXPECT_NE(Named(L"王五"), nullptr);
    EXPECT_EQ(LastBox(), L"3 card(s) has been imported successfully");
  }
}

// A spreadsheet's "CSV UTF-8" starts with a byte-order mark: the first column's caption still
// matches a field's caption exactly ("Skype" has no keyword to be found by otherwise).
TEST_F(CardTransferTest, TheFirstCaptionOfAMarkedFileMatchesExactly) {
  const std::vector<Csv::Record> records = {{L"Skype", L"Name", L"Mobile1"}, {L"ann.smith", L"Ann", L"13800138000"}};
  for (const char* encoding : {"utf-8-sig", "utf-16-le+mark"}) {
    SCOPED_TRACE(encoding);
    EmptyStores();
    const auto file = dir / "marked.csv";
    ASSERT_EQ(csv_peer::Write(file, records, encoding), 0);
    ASSERT_EQ(Import(file), kClassRoot);
    EXPECT_EQ(mapping.requests.back().header[0], L"Skype");
    const CardInfo* ann = Named(L"Ann");
    ASSERT_NE(ann, nullptr);
    EXPECT_EQ(ann->GetField(kFieldSkype), L"ann.smith");
    EXPECT_EQ(ann->GetField(kFieldMemo), L"");
  }
}

// The program's own card backup in GBK (no mark) reads as it always did, categories and all.
TEST_F(CardTransferTest, AnAnsiBackupOfChineseNamesImportsAsBefore) {
  Append(1024, kClassRoot, L"客户");
  AddIn(1024, L"张三", "13800138000");
  AddIn(1024, L"李四", "13900139000");
  const auto file = dir / "backup.csv";
  Export(file, kExportCardBackup, 1024, AllCards());
  ASSERT_NE(ReadFileBytes(file).substr(0, 3), "\xEF\xBB\xBF");
  EmptyStores();
  ASSERT_EQ(Import(file), kClassRoot);
  EXPECT_TRUE(mapping.requests.back().backup);
  ASSERT_NE(Named(L"张三"), nullptr);
  EXPECT_EQ(Named(L"张三")->classId, 1024);
  EXPECT_EQ(Named(L"李四")->GetField(kFieldMobile1), L"13900139000");
  ASSERT_NE(classes->FindById(1024), nullptr);
  EXPECT_EQ(classes->FindById(1024)->name, L"客户");
}

// The message of the export's notice is named for an import; each catalog says what happened.
TEST_F(CardTransferTest, TheNoticeAfterAnExportSaysTheCardsWereExported) {
  ScopedEnv program("LINDRO_APP_DIR", DistDir().string());
  AddIn(kClassFriend, L"Pal", "13900139000");
  const struct {
    uint16_t language;
    const wchar_t* notice;
  } cases[] = {{kLanguageEnglishUs, L"Exported 1 card(s) to [Cards]"},
               {kLanguageChineseSimplified, L"\u5df2\u5bfc\u51fa 1 \u5f20\u540d\u7247\u5230 [Cards]"}};
  for (const auto& c : cases) {
    LanguageManager language(DistDir(), c.language);
    Export(dir / "cards.csv", kExportCardBackup, kClassRoot, AllCards());
    EXPECT_EQ(LastBox(), c.notice);
  }
}

TEST_F(CardTransferTest, BackupRoundTripsIntoEmptyStores) {
  Append(1024, kClassRoot, L"Clients");
  Append(1025, 1024, L"Key clients");
  Append(1026, 1025, L"Old", true);
  AddIn(1024, L"Acme");
  AddIn(1025, L"กข Thai", "13800138000")->SetField(kFieldMemo, std::wstring(L"two\r\nlines, \"quoted\""));
  AddIn(kClassFriend, L"Pal", "13900139000");
  CardInfo nameless;  // never written
  nameless.SetField(kFieldMobile1, std::string("13700137000"));
  CardList shown = AllCards();
  shown.push_back(&nameless);
  const auto file = dir / "backup.csv";
  Export(file, kExportCardBackup, kClassRoot, shown);
  EXPECT_EQ(LastBox(), L"Imported 3 card(s) from [Cards]");
  // A name outside the ANSI code page makes the whole file UTF-8 with its mark.
  EXPECT_EQ(ReadFileBytes(file).substr(0, 3), "\xEF\xBB\xBF");

  struct Saved {
    std::wstring name;
    int32_t classId;
    std::wstring memo;
    std::wstring mobile;
    bool operator==(const Saved&) const = default;
  };
  const auto snapshot = [&] {
    std::vector<Saved> saved;
    for (const auto& card : cards->Cards())
      if (!card->name.empty())
        saved.push_back({card->name, card->classId, card->GetField(kFieldMemo), card->GetField(kFieldMobile1)});
    return saved;
  };
  const auto tree = [&] {
    std::vector<std::tuple<int32_t, int32_t, std::wstring, bool>> nodes;
    for (const auto& category : classes->Classes())
      nodes.emplace_back(category->id, category->parentId, category->name, category->deleted);
    std::sort(nodes.begin(), nodes.end());
    return nodes;
  };
  const auto cardsBefore = snapshot();
  const auto treeBefore = tree();

  EmptyStores();
  ASSERT_EQ(Import(file), kClassRoot);
  EXPECT_EQ(snapshot(), cardsBefore);
  // The deleted category comes back deleted; restoring a card's path undeletes only its own.
  EXPECT_EQ(tree(), treeBefore);
}

// Whatever the export writes, the import takes back whole: as many cards as the contacts keep, with
// a category section after them (lines that are no cards), come back into empty contacts, and into
// contacts that have just room for them. A file of more, or of more than there is room for, is
// refused before a card of it is held.
TEST_F(CardTransferTest, EveryBackupOfTheContactsImportsWholeAndMoreIsRefusedFirst) {
  Append(1024, kClassRoot, L"Clients");
  Append(1025, 1024, L"Key clients");
  const int32_t categories[] = {kClassRoot, 1024, 1025, kClassFriend};
  std::vector<CardInfo> made(kMaxStoredCards + 1);
  for (std::size_t i = 0; i < made.size(); ++i) {
    made[i].name = L"Card " + std::to_wstring(i);
    made[i].classId = categories[i % std::size(categories)];
    made[i].SetField(kFieldMobile1, "139" + std::to_string(10000000 + i));
  }
  const auto exported = [&](std::size_t count) {
    std::vector<std::pair<std::wstring, int32_t>> cardsOf;
    for (std::size_t i = 0; i < count; ++i) cardsOf.emplace_back(made[i].name, made[i].classId);
    return cardsOf;
  };
  const auto backup = [&](std::size_t count) {
    CardList shown;
    for (std::size_t i = 0; i < count; ++i) shown.push_back(&made[i]);
    const auto file = dir / ("backup-" + std::to_string(count) + ".csv");
    Export(file, kExportCardBackup, kClassRoot, shown);
    EXPECT_EQ(LastBox(), L"Imported " + std::to_wstring(count) + L" card(s) from [Cards]");
    return file;
  };
  const auto file = backup(kMaxStoredCards);
  const auto oneMore = backup(kMaxStoredCards + 1);
  const std::wstring full =
      L"The contacts hold 3 of the 200000 cards they keep at most, and the 200000 cards of the "
      L"file [" +
      file.wstring() + L"] would take them past that: no card is imported.";
  const std::wstring tooMany = L"The file [" + oneMore.wstring() +
                               L"] holds more than 200000 cards or categories, more than the contacts keep: no card "
                               L"is imported.";
  struct Case {
    const char* what;
    std::filesystem::path file;
    std::size_t kept;  // cards in the contacts before
    std::wstring refusal;
  } cases[] = {
      {"into empty contacts", file, 0, L""},
      {"next to three cards", file, 3, full},
      {"one card more than the contacts keep", oneMore, 0, tooMany},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EmptyStores();
    for (std::size_t i = 0; i < c.kept; ++i) AddIn(kClassFamily, L"Kept " + std::to_wstring(i));
    mapping.requests.clear();
    const auto imported = Import(c.file);
    if (!c.refusal.empty()) {
      EXPECT_EQ(imported, std::nullopt);
      EXPECT_EQ(LastBox(), c.refusal);
      EXPECT_TRUE(mapping.requests.empty()) << "refused before the user was asked";
      EXPECT_EQ(cards->Cards().size(), c.kept);
      continue;
    }
    ASSERT_EQ(imported, kClassRoot);
    EXPECT_EQ(LastBox(), L"200000 card(s) has been imported successfully");
    std::vector<std::pair<std::wstring, int32_t>> back;
    for (const auto& card : cards->Cards()) back.emplace_back(card->name, card->classId);
    EXPECT_EQ(back, exported(kMaxStoredCards));
    ASSERT_NE(classes->FindById(1025), nullptr);
    EXPECT_EQ(classes->FindById(1025)->parentId, 1024);
  }

  // Full contacts and a file of one card: the box says "card", in each catalog's own words.
  EmptyStores();
  ASSERT_EQ(Import(file), kClassRoot);
  const auto single = backup(1);
  ScopedEnv program("LINDRO_APP_DIR", DistDir().string());
  const struct {
    uint16_t language;
    std::wstring refusal;
  } catalogs[] = {
      {kLanguageEnglishUs,
       L"The contacts hold 200000 of the 200000 cards they keep at most, and the 1 card of the "
       L"file [" +
           single.wstring() + L"] would take them past that: no card is imported."},
      {kLanguageChineseSimplified, L"名片中已有 200000 张名片（最多可保存 200000 张），再加上文件 [" +
                                       single.wstring() + L"] 中的 1 张将超过上限：没有导入任何名片。"},
      {kLanguageChineseTraditional, L"名片中已有 200000 張名片（最多可儲存 200000 張），再加上檔案 [" +
                                        single.wstring() + L"] 中的 1 張將超過上限：沒有匯入任何名片。"},
  };
  for (const auto& c : catalogs) {
    SCOPED_TRACE(c.language);
    LanguageManager language(DistDir(), c.language);
    EXPECT_EQ(Import(single), std::nullopt);
    EXPECT_EQ(LastBox(), c.refusal);
  }
  EXPECT_EQ(cards->Cards().size(), kMaxStoredCards);
}

// The size bound follows what the largest contacts export: a card with every field filled as an
// address book fills it, in Chinese under a Western code page (so the whole file is UTF-8, three
// bytes a character), takes no more than the bound allows each of the most cards the contacts keep.
TEST_F(CardTransferTest, AFullCardTakesNoMoreThanTheSizeBoundAllowsACard) {
  platform::codepage::SetAnsiCodePage(platform::codepage::kWestern);
  CardInfo card;
  card.name = L"欧阳建国";
  const std::pair<int, std::string> numbers[] = {{kFieldMobile1, "13912345678"}, {kFieldMobile2, "13812345678"},
                                                 {kFieldOffice1, "01062345678"}, {kFieldOffice2, "01062345679"},
                                                 {kFieldExtension, "8021"},      {kFieldFax, "01062345670"},
                                                 {kFieldHome, "01082345678"}};
  for (const auto& [field, number] : numbers) card.SetField(field, number);
  const std::pair<int, std::wstring> texts[] = {
      {kFieldMsn, L"ouyang.jianguo@hotmail.com"},
      {kFieldQq, L"1234567890"},
      {kFieldSkype, L"ouyang.jianguo"},
      {kFieldEmail, L"ouyang.jianguo@example.com.cn"},
      {kFieldHomepage, L"http://www.example.com.cn/"},
      {kFieldCompany, L"北京中关村科技发展股份有限公司"},
      {kFieldPosition, L"华北区销售部 高级经理"},
      {kFieldCompanyAddress, L"北京市海淀区中关村大街27号中关村大厦15层"},
      {kFieldCompanyPostcode, L"100080"},
      {kFieldHomeAddress, L"北京市朝阳区建国路88号现代城2号楼1单元1502室"},
      {kFieldHomePostcode, L"100022"},
      {kFieldMemo, L"2019年展会认识，负责华北区渠道；周一至周五9:00-18:00方便联系，节假日请发短信。"},
  };
  for (const auto& [field, text] : texts) card.SetField(field, text);
  const auto file = dir / "full.csv";
  Export(file, kExportCardBackup, kClassRoot, {&card});
  const std::string bytes = ReadFileBytes(file);
  ASSERT_EQ(bytes.substr(0, 3), "\xEF\xBB\xBF");
  const std::size_t header = bytes.find("\r\n") + 2;
  const std::size_t line = bytes.find("\r\n", header) + 2 - header;
  EXPECT_GT(line, 500u) << "a full card";
  EXPECT_LE(line, Csv::kMaxFileBytes / kMaxStoredCards);
}

// The user's own files and folders named in Chinese, or not in UTF-8 at all (an old disk's
// Latin-1 name): cards are exported there and imported back, and an address book is imported.
TEST_F(CardTransferTest, FilesAndFoldersNamedPastAsciiExportAndImport) {
  for (const char* name : {"名片.csv", "张三/通讯录.csv", "caf\xE9/名片.csv"}) {
    SCOPED_TRACE(name);
    const std::filesystem::path file = dir / name;
    std::filesystem::create_directories(file.parent_path());
    EmptyStores();
    AddIn(kClassColleague, L"张三", "13800138000");
    Export(file, kExportCardBackup, kClassRoot, AllCards());
    EXPECT_EQ(boxes->shown.back().style, msgbox::kIconInformation) << LastBox();
    ASSERT_TRUE(std::filesystem::is_regular_file(file));
    EmptyStores();
    ASSERT_EQ(Import(file), kClassRoot);
    ASSERT_NE(Named(L"张三"), nullptr);
    EXPECT_EQ(Named(L"张三")->classId, kClassColleague);
    EXPECT_EQ(Named(L"张三")->GetField(kFieldMobile1), L"13800138000");
  }
  const std::filesystem::path book = dir / "张三" / "通讯录 (Outlook).csv";
  std::filesystem::copy_file(Fixture("outlook_cp936.csv"), book);
  EmptyStores();
  ASSERT_EQ(Import(book), kClassRoot);
  EXPECT_EQ(cards->Cards().size(), 2u);
}

TEST_F(CardTransferTest, AnsiExportHasNoMarkAndPythonReadsIt) {
  AddIn(kClassColleague, L"张三", "13800138000");
  const auto file = dir / "ansi.csv";
  Export(file, kExportCardBackup, kClassColleague, AllCards());
  const std::string bytes = ReadFileBytes(file);
  EXPECT_NE(bytes.substr(0, 3), "\xEF\xBB\xBF");
  EXPECT_NE(bytes.find("\xD5\xC5\xC8\xFD,13800138000,"), std::string::npos);
  EXPECT_NE(bytes.find("\r\n****====QVFORMATCLASSDATA====****\r\n5,0,0,Colleague\r\n"), std::string::npos);
}

TEST_F(CardTransferTest, AddressBookExportWritesTheCategoryNameAndNoSection) {
  Append(1024, kClassFriend, L"Close");
  AddIn(1024, L"Ann");
  AddIn(12345, L"Lost");
  platform::codepage::SetAnsiCodePage(platform::codepage::kWestern);
  const auto file = dir / "outlook.csv";
  Export(file, kExportOutlook, 1024, AllCards());
  auto reader = Csv::OpenCsvReader(file);
  std::vector<Csv::Record> records;
  while (!reader->IsEof() && reader->IsGood()) {
    records.emplace_back();
    reader->ReadRecord(records.back());
  }
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0][0], L"中文称谓");  // Chinese captions under a Western code page: UTF-8, marked
  EXPECT_EQ(records[1][20], L"Close");
  EXPECT_EQ(records[2][20], L"");
  EXPECT_EQ(picker->requests.back().fileName, L"Close");
  EXPECT_FALSE(picker->requests.back().open);
}

TEST_F(CardTransferTest, SearchResultExportUsesTheTreeTextAndNoSection) {
  AddIn(kClassFriend, L"Ann");
  const auto file = dir / "search.csv";
  Export(file, kExportCardBackup, kClassSearchResult, AllCards(), L"Search Result");
  EXPECT_EQ(picker->requests.back().fileName, L"Search Result");
  EXPECT_EQ(ReadFileBytes(file).find("QVFORMATCLASSDATA"), std::string::npos);
  EXPECT_EQ(LastBox(), L"Imported 1 card(s) from [Search Result]");
}

TEST_F(CardTransferTest, EnglishBackupUnderAChineseInterfaceIsPlainCsv) {
  Append(1024, kClassRoot, L"Clients");
  AddIn(1024, L"Ann", "13800138000");
  const auto file = dir / "english.csv";
  Export(file, kExportCardBackup, 1024, AllCards());
  context.languageId = kLanguageChineseSimplified;
  mapping.languageId = kLanguageChineseSimplified;
  boxes->answers = {msgbox::kIdYes};  // Ann is there already
  ASSERT_EQ(Import(file, 1024), 1024);
  EXPECT_FALSE(mapping.requests.back().backup);
  // The card, the marker record and the category record each became a card by their first column.
  EXPECT_NE(Named(L"****====QVFORMATCLASSDATA====****"), nullptr);
  EXPECT_NE(Named(L"1024"), nullptr);
  CardList anns;
  EXPECT_EQ(cards->FindByName(anns, L"Ann"), 2u);
  EXPECT_EQ(LastBox(), L"3 card(s) has been imported successfully");
}

TEST_F(CardTransferTest, BackupCategoriesOrphansLoopsAndBadIds) {
  const auto file = dir / "backup.csv";
  WriteFileBytes(
      file, Backup({{"Ann", "2000"}, {"Bob", "777"}, {"Cid", "2002"}, {"Dan", "x"}},
                   {"0,4294967295,0,Cards", "2000,999,0,Orphan", "2,0,0,Fake VIP", "abc,0,0,Bad", "2001,2002,0,Loop A",
                    "2002,2001,1,Loop B", "2003,2003,0,Self", "5,0,0,Colleague again", "2004, 0,0,Space"}));
  ASSERT_EQ(Import(file), kClassRoot);
  EXPECT_EQ(classes->FindById(2000)->parentId, kClassRoot);
  EXPECT_EQ(classes->FindById(kClassVip), nullptr);
  EXPECT_EQ(classes->FindById(2004), nullptr);
  EXPECT_EQ(classes->FindById(kClassColleague)->name, L"Colleague");
  // Each loop is cut once, under the root; the walk up from every category ends.
  std::wstring path;
  classes->GetClassPath(2001, path);
  EXPECT_FALSE(path.empty());
  for (int32_t id : {2001, 2002, 2003}) {
    std::set<int32_t> seen;
    for (int32_t at = id; at >= 0 && seen.insert(at).second;) at = classes->FindById(at)->parentId;
    EXPECT_TRUE(seen.count(kClassRoot)) << id;
  }
  EXPECT_EQ(classes->FindById(2003)->parentId, kClassRoot);
  EXPECT_EQ(Named(L"Ann")->classId, 2000);
  EXPECT_EQ(Named(L"Bob")->classId, kClassRoot);  // unknown category
  EXPECT_EQ(Named(L"Dan")->classId, kClassRoot);  // not a number
  // A card restores the path of its deleted category.
  EXPECT_FALSE(classes->FindById(2002)->deleted);
}

TEST_F(CardTransferTest, BackupInOneCategoryAndBackupWithoutCards) {
  const auto file = dir / "one.csv";
  WriteFileBytes(file, Backup({{"Ann", "2000"}}, {"2000,0,0,Theirs"}));
  mapping.change = [](CardImportSettings& settings) {
    settings.oneCategory = true;
    settings.targetCategory = kClassFamily;
  };
  ASSERT_EQ(Import(file), kClassFamily);
  EXPECT_FALSE(mapping.requests.back().firstRecord.empty());
  EXPECT_TRUE(mapping.requests.back().backup);
  EXPECT_EQ(classes->FindById(2000), nullptr);
  EXPECT_EQ(Named(L"Ann")->classId, kClassFamily);

  // Categories but no card: they stay, and only the empty result is told.
  mapping.change = nullptr;
  WriteFileBytes(file, Backup({{"", "1"}}, {"2100,0,0,Kept"}));
  boxes->shown.clear();
  EXPECT_FALSE(Import(file));
  EXPECT_NE(classes->FindById(2100), nullptr);
  ASSERT_EQ(boxes->shown.size(), 1u);
  EXPECT_EQ(boxes->shown[0].text, L"No card is imported");
}

TEST_F(CardTransferTest, BackupImportedTwiceAsksForEachCardAndAddsNoCategory) {
  Append(1024, kClassRoot, L"Clients");
  AddIn(1024, L"Ann");
  AddIn(1024, L"Bob");
  const auto file = dir / "twice.csv";
  Export(file, kExportCardBackup, kClassRoot, AllCards());
  const std::size_t categories = classes->Classes().size();
  boxes->shown.clear();
  boxes->answers = {msgbox::kIdNo, msgbox::kIdYes};
  ASSERT_EQ(Import(file), kClassRoot);
  EXPECT_EQ(classes->Classes().size(), categories);
  ASSERT_EQ(boxes->shown.size(), 3u);
  EXPECT_EQ(boxes->shown[0].style, msgbox::kIconQuestion | msgbox::kYesAllNoAll);
  EXPECT_EQ(boxes->shown[0].text.rfind(L"Card with same FullName is in category [Cards/Clients]\nor data being "
                                       L"imported is duplicated\nAre you sure to continue?\n     Name:Ann",
                                       0),
            0u);
  EXPECT_EQ(boxes->shown[2].text,
            L"1 card(s) has been imported successfully\n1 of card(s) failed due to bad format "
            L"or duplication");
}

TEST_F(CardTransferTest, YesToAllAndNoToAll) {
  for (const char* name : {"A", "B", "C"}) AddIn(kClassRoot, std::wstring(name, name + 1));
  const auto file = dir / "dups.csv";
  WriteFileBytes(file, "Name,Mobile1\r\nA,1\r\nB,2\r\nC,3\r\nA,4\r\n");
  struct Case {
    int answer;
    std::size_t added;
    std::wstring closing;
  } cases[] = {
      {msgbox::kIdYesToAll, 4, L"4 card(s) has been imported successfully"},
      {msgbox::kIdNoToAll, 0, L"No card is imported"},
  };
  for (const Case& c : cases) {
    const std::size_t before = cards->Cards().size();
    boxes->shown.clear();
    boxes->answers = {c.answer};
    Import(file);
    EXPECT_EQ(cards->Cards().size() - before, c.added);
    ASSERT_EQ(boxes->shown.size(), 2u);  // one question, then the closing box
    EXPECT_EQ(boxes->shown[1].text, c.closing);
  }
  // A card in the Trash is named as such.
  cards->Cards().front()->trash = true;
  boxes->shown.clear();
  boxes->answers = {msgbox::kIdNoToAll};
  Import(file);
  EXPECT_NE(boxes->shown[0].text.find(L"\n[Trashed]\n     Name:A"), std::wstring::npos);
}

// A row that repeats an earlier row of the same file is a duplicate of the card that row added;
// the question shows the start of a long card.
TEST_F(CardTransferTest, ARowRepeatingAnEarlierOneIsAskedAbout) {
  WriteFileBytes(dir / "twice.csv", "Name,Mobile1,Remark\r\nAnn,13800138000,\r\nBob,2,\r\nAnn,13900139000," +
                                        std::string(40000, 'r') + "\r\n");
  boxes->answers = {msgbox::kIdNo};
  ASSERT_EQ(Import(dir / "twice.csv"), kClassRoot);
  ASSERT_EQ(boxes->shown.size(), 2u);
  EXPECT_EQ(boxes->shown[0].style, msgbox::kIconQuestion | msgbox::kYesAllNoAll);
  const std::wstring& question = boxes->shown[0].text;
  EXPECT_NE(question.find(L"     Name:Ann"), std::wstring::npos);
  EXPECT_LT(question.size(), 1300u);
  EXPECT_EQ(question.substr(question.size() - 6), L"......");
  EXPECT_EQ(Named(L"Ann")->GetField(kFieldMobile1), L"13800138000");
  EXPECT_EQ(cards->Cards().size(), 2u);
}

TEST_F(CardTransferTest, UnreadableMissingDataAndCancel) {
  Import(dir / "missing.csv");
  EXPECT_EQ(LastBox(), L"Can not open the file [" + (dir / "missing.csv").wstring() +
                           L"]!\nPossible reasons: \n1. It is opened by another program;\n2. File does not exist\n3. "
                           L"The file's size more 5M bytes.");
  EXPECT_EQ(boxes->shown.back().style, msgbox::kIconWarning);
  WriteFileBytes(dir / "header.csv", "Name,Mobile1\r\n");
  Import(dir / "header.csv");
  EXPECT_EQ(LastBox(), L"Missing data in file");
  EXPECT_TRUE(mapping.requests.empty());

  WriteFileBytes(dir / "one.csv", "Name\r\nAnn\r\n");
  mapping.cancel = true;
  boxes->shown.clear();
  EXPECT_FALSE(Import(dir / "one.csv"));
  EXPECT_TRUE(boxes->shown.empty());
  EXPECT_TRUE(cards->Cards().empty());
}

TEST_F(CardTransferTest, AsksForTheFileAsTheMainDialogsModalChild) {
  std::vector<void*> children;
  SetCardTransferModalChildSlot([&](void* dialog) { children.push_back(dialog); });
  WriteFileBytes(dir / "asked.csv", "Name\r\nAnn\r\n");
  picker->answer = L"  " + (dir / "asked.csv").wstring() + L" ";
  EXPECT_EQ(ImportCardsFromCsv(context, std::nullopt, kClassFriend), kClassFriend);
  ASSERT_EQ(picker->requests.size(), 1u);
  const FilePickRequest& request = picker->requests[0];
  EXPECT_TRUE(request.open);
  EXPECT_EQ(request.defaultExtension, L"csv");
  EXPECT_EQ(request.nameFilters, (std::vector<std::wstring>{L"CSV Files (*.CSV) (*.CSV)"}));
  EXPECT_EQ(request.flags, ofn::kHideReadOnly | ofn::kOverwritePrompt);
  ASSERT_EQ(children.size(), 4u);
  EXPECT_NE(children[0], nullptr);
  EXPECT_EQ(children[1], nullptr);
  EXPECT_EQ(children[2], &mapping);
  EXPECT_EQ(children[3], nullptr);
  EXPECT_EQ(mapping.requests.back().proposedCategory, kClassFriend);
  // Cancelled: nothing happens and nothing is shown.
  picker->answer.reset();
  boxes->shown.clear();
  EXPECT_FALSE(ImportCardsFromCsv(context, std::nullopt, kClassRoot));
  EXPECT_TRUE(boxes->shown.empty());
}

TEST_F(CardTransferTest, ProposedCategorySkipsTheVirtualViews) {
  WriteFileBytes(dir / "p.csv", "Name\r\nAnn\r\n");
  for (int32_t current : {kClassTrash, kClassSearchResult}) {
    mapping.cancel = true;
    Import(dir / "p.csv", current);
    EXPECT_EQ(mapping.requests.back().proposedCategory, kClassRoot);
  }
  Import(dir / "p.csv", -5);
  EXPECT_EQ(mapping.requests.back().proposedCategory, -5);
}

TEST_F(CardTransferTest, ReaderFailingHalfWayEndsTheImportAndSaysSo) {
  std::string bytes = "Name,Mobile1\r\n";
  for (int i = 0; i < 50; ++i) bytes += "Person " + std::to_string(i) + ",1380013" + std::to_string(1000 + i) + "\r\n";
  context.openReader = [&](const std::filesystem::path&) -> std::unique_ptr<Csv::IStreamInterface> {
    auto source = std::make_shared<BreakingSource>(bytes, bytes.size() / 2);
    auto in = std::shared_ptr<std::istream>(new std::istream(source.get()), [source](std::istream* s) { delete s; });
    return std::make_unique<Csv::BasicIStream<char>>(in, 0);
  };
  // The empty-column scan meets the failure first: nothing is asked, nothing changes.
  Import(dir / "broken.csv");
  EXPECT_TRUE(mapping.requests.empty());
  EXPECT_EQ(LastBox().rfind(L"Can not open the file [", 0), 0u);

  // A file that fails only after the dialog answered (on the card rows) keeps what was read before.
  struct Breaker : ICardMappingPrompt {
    ScriptedMapping* inner = nullptr;
    std::function<void()> onAsk;
    std::optional<CardImportSettings> AskMapping(const CardMappingRequest& request, PromptParent parent) override {
      onAsk();
      return inner->AskMapping(request, parent);
    }
  } breaker;
  breaker.inner = &mapping;
  std::shared_ptr<BreakingSource> live;
  context.openReader = [&](const std::filesystem::path&) -> std::unique_ptr<Csv::IStreamInterface> {
    live = std::make_shared<BreakingSource>(bytes, bytes.size());
    auto in = std::shared_ptr<std::istream>(new std::istream(live.get()), [keep = live](std::istream* s) { delete s; });
    return std::make_unique<Csv::BasicIStream<char>>(in, 0);
  };
  breaker.onAsk = [&] { live->BreakAt(bytes.size() / 2); };
  context.mapping = &breaker;
  boxes->shown.clear();
  ASSERT_EQ(Import(dir / "broken.csv"), kClassRoot);
  const std::size_t imported = cards->Cards().size();
  EXPECT_GT(imported, 0u);
  EXPECT_LT(imported, 50u);
  ASSERT_EQ(boxes->shown.size(), 2u);
  EXPECT_EQ(boxes->shown[0].text, std::to_wstring(imported) + L" card(s) has been imported successfully");
  EXPECT_EQ(boxes->shown[1].text.rfind(L"Can not open the file [", 0), 0u);
}

TEST_F(CardTransferTest, ExportFailingHalfWayKeepsTheOldFile) {
  for (int i = 0; i < 40; ++i) AddIn(kClassFriend, L"Person " + std::to_wstring(i), "13800138000");
  const auto file = dir / "kept.csv";
  WriteFileBytes(file, "old contents");
  std::ostringstream sink;
  FailingBuffer failing(sink, 300);
  context.openOutput = [&](std::ostream&) { return std::shared_ptr<std::ostream>(new std::ostream(&failing)); };
  Export(file, kExportCardBackup, kClassFriend, AllCards());
  EXPECT_EQ(ReadFileBytes(file), "old contents");
  EXPECT_EQ(sink.str().size(), 300u);
  EXPECT_EQ(LastBox(), L"Can not write the file [" + file.wstring() + L"]!");
  EXPECT_EQ(boxes->shown.back().style, msgbox::kIconError);
  // No new file is left beside it.
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) files += entry.is_regular_file();
  EXPECT_EQ(files, 1u);

  // A folder that does not exist cannot take the file either.
  context.openOutput = nullptr;
  Export(dir / "no" / "such.csv", kExportCardBackup, kClassFriend, AllCards());
  EXPECT_EQ(LastBox().rfind(L"Can not write the file [", 0), 0u);
}

// A card with every field filled, each with a value of its own, in a category of its own.
CardInfo* FillEveryField(CardInfo* card) {
  const wchar_t* const values[kCardFieldCount] = {
      L"Ann Lee",
      L"13800138000",
      L"13900139000",
      L"01062340000",
      L"01062341111",
      L"8001",
      L"01062342222",
      L"01087654321",
      L"ann@hotmail.example",
      L"12345678",
      L"ann.lee",
      L"ann@example.com",
      L"http://ann.example",
      L"Acme, Inc.",
      L"Sales manager",
      L"1 Zhongguancun St",
      L"100080",
      L"2 Huaihai Rd",
      L"200030",
      L"line one\r\nline \"two\"",
  };
  for (int field = 1; field < kCardFieldCount; ++field) card->SetField(field, std::wstring(values[field]));
  return card;
}

// A backup written under each language names every column alike nowhere, and an import under the
// same language brings every field back: the two post codes too.
TEST_F(CardTransferTest, ABackupOfEveryLanguageBringsEveryFieldBack) {
  const struct {
    uint16_t language;
    unsigned codePage;
  } cases[] = {{kLanguageEnglishUs, platform::codepage::kWestern},
               {kLanguageChineseSimplified, platform::codepage::kGbk},
               {kLanguageChineseTraditional, platform::codepage::kBig5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    platform::codepage::SetAnsiCodePage(c.codePage);
    context.languageId = c.language;
    mapping.languageId = c.language;
    EmptyStores();
    Append(1024, kClassRoot, L"Clients");
    const CardInfo* original = FillEveryField(AddIn(1024, L"Ann Lee"));
    std::vector<std::wstring> before;
    for (int field = 0; field < kCardFieldCount; ++field) before.push_back(original->GetField(field));
    EXPECT_EQ(std::set<std::wstring>(before.begin(), before.end()).size(), before.size());

    const auto file = dir / "backup.csv";
    Export(file, kExportCardBackup, 1024, AllCards());
    auto reader = Csv::OpenCsvReader(file);
    Csv::Record header;
    reader->ReadRecord(header);
    std::set<std::wstring> captions;
    for (const std::wstring& caption : header) captions.insert(platform::codepage::UpperWide(caption));
    EXPECT_EQ(captions.size(), 21u);
    reader.reset();

    EmptyStores();
    ASSERT_EQ(Import(file), kClassRoot);
    ASSERT_TRUE(mapping.requests.back().backup);
    const CardInfo* back = Named(L"Ann Lee");
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->classId, 1024);
    for (int field = 0; field < kCardFieldCount; ++field)
      EXPECT_EQ(back->GetField(field), before[static_cast<std::size_t>(field)]) << "field " << field;
  }
}

// Earlier versions captioned both post codes of an English backup "Post code": the first such
// column is still the company's and the second the home's, as those versions wrote them.
TEST_F(CardTransferTest, AnEarlierEnglishBackupKeepsBothPostCodes) {
  std::string text =
      "Name,Mobile1,Mobile2,Office1,Office2,Ext.,Fax,Home,Msn,Qq,Skype,Email,Homepage,Company name,Dept. "
      "position,Company address,Post code,Home address,Post code,Remark,####qvorgclassid####\r\n";
  text += "Ann,,,,,,,,,,,,,Acme,,1 Zhongguancun St,100080,2 Huaihai Rd,200030,old,1024\r\n";
  text += "****====QVFORMATCLASSDATA====****\r\n1024,0,0,Clients\r\n";
  WriteFileBytes(dir / "old.csv", text);
  ASSERT_EQ(Import(dir / "old.csv"), kClassRoot);
  EXPECT_TRUE(mapping.requests.back().backup);
  const CardInfo* ann = Named(L"Ann");
  ASSERT_NE(ann, nullptr);
  EXPECT_EQ(ann->classId, 1024);
  EXPECT_EQ(ann->GetField(kFieldCompanyPostcode), L"100080");
  EXPECT_EQ(ann->GetField(kFieldHomePostcode), L"200030");
  EXPECT_EQ(ann->GetField(kFieldHomeAddress), L"2 Huaihai Rd");
  EXPECT_EQ(ann->GetField(kFieldMemo), L"old");
}

// A field longer than any address book's is cut and the card kept; a line longer or wider than
// any is left out and the others imported; the closing box says what was cut and left out.
TEST_F(CardTransferTest, LongFieldsAreCutAndOverlongLinesLeftOut) {
  std::string text = "Name,Mobile1,Remark,Notes\r\n";
  text += "Ann,13800138000," + std::string(100000, 'm') + ",\r\n";
  text += ",13500135000,nameless,\r\n";
  text += "Bob,13900139000,\"" + std::string(1536 * 1024, 'x') + "\"\r\n";
  text += "Cid,13700137000,short," + std::string(40000, 'n') + "\r\n";
  for (int i = 0; i < 2000; ++i) text += "Dan,";
  text += "\r\nEve,13600136000,ok,\r\n";
  WriteFileBytes(dir / "long.csv", text);
  ASSERT_EQ(Import(dir / "long.csv"), kClassRoot);
  EXPECT_EQ(Named(L"Ann")->GetField(kFieldMemo), std::wstring(Csv::kMaxFieldChars, L'm'));
  EXPECT_EQ(Named(L"Bob"), nullptr);
  EXPECT_EQ(Named(L"Dan"), nullptr);
  // The unmapped column goes to the memo, which is then cut as a field.
  EXPECT_EQ(Named(L"Cid")->GetField(kFieldMemo).size(), Csv::kMaxFieldChars);
  EXPECT_EQ(Named(L"Eve")->GetField(kFieldMemo), L"ok");
  EXPECT_EQ(LastBox(),
            L"3 card(s) has been imported successfully\n1 of card(s) failed due to bad format or duplication\n2 "
            L"line(s) longer than 1024 KB or with more than 1024 columns were left out\n3 field(s) longer than "
            L"32767 characters were cut to that length")
      << "a line left out is said once, apart from the cards that failed";
  // In the mapping dialog the first record's values are held no longer than any field.
  EXPECT_EQ(mapping.requests.back().firstRecord[2].size(), Csv::kMaxFieldChars);
}

// Files no address book makes: the program stays within a bounded memory and ends the import
// within a time that only guards a hang, and the user is told why nothing was imported.
TEST_F(CardTransferTest, HostileFilesAreRefusedWithinBoundedMemory) {
  const std::string header = "Name,Mobile1,Remark\r\n";
  const auto repeat = [](std::ofstream& out, const std::string& piece, std::size_t bytes) {
    std::string block;
    while (block.size() < (1u << 20)) block += piece;
    for (std::size_t written = 0; written < bytes; written += block.size()) out << block;
  };
  const auto backupHeader = [] {
    std::string text;
    for (std::wstring_view caption : *GetCardFieldNames(2)) text += std::string(caption.begin(), caption.end()) + ",";
    text.back() = '\r';
    return text + "\n";
  };
  const auto file = dir / "hostile.csv";
  const std::wstring name = file.wstring();
  struct Case {
    const char* what;
    std::function<void(std::ofstream&)> write;
    std::wstring box;
    bool asked;
  } cases[] = {
      {"a card backup larger than 200 MB (a hole in the file, never read)",
       [&](std::ofstream& out) {
         out << backupHeader() << "Ann" << std::string(19, ',') << '"';
         out.seekp(std::streamoff{200} << 20);
         out << "\",0\r\n";
       },
       L"The file [" + name + L"] is larger than 200 MB, more than any address book: no card is imported.", false},
      {"a remark of 4 MiB",
       [&](std::ofstream& out) {
         out << header << "Ann,13800138000,\"";
         repeat(out, "remark ", 4u << 20);
         out << "\"\r\n";
       },
       L"No card is imported\n1 line(s) longer than 1024 KB or with more than 1024 columns were left out", true},
      {"one endless line",
       [&](std::ofstream& out) {
         out << header;
         repeat(out, "Ann,13800138000,", 4u << 20);
       },
       L"No card is imported\n1 line(s) longer than 1024 KB or with more than 1024 columns were left out", true},
      {"millions of short rows",
       [&](std::ofstream& out) {
         out << header;
         repeat(out, "A,1,r\r\n", 4u << 20);
       },
       L"The file [" + name +
           L"] holds more than 200000 cards or categories, more than the contacts keep: no card is imported.",
       false},
      {"a backup whose category section is longer than the contacts keep",
       [&](std::ofstream& out) {
         out << backupHeader() << "Ann" << std::string(19, ',') << "0\r\n****====QVFORMATCLASSDATA====****\r\n";
         repeat(out, "3000,0,0,c\r\n", 4u << 20);
       },
       L"The file [" + name +
           L"] holds more than 200000 cards or categories, more than the contacts keep: no card is imported.",
       false},
      {"no line end at all", [&](std::ofstream& out) { repeat(out, "x", 4u << 20); },
       L"The first line of the file [" + name +
           L"] is longer than 1024 KB or has more than 1024 columns: it names no card fields, and no card is "
           L"imported.",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    {
      std::ofstream out(file, std::ios::binary | std::ios::trunc);
      c.write(out);
    }
    const ChildResult result = RunInChild(
        [&] {
          Import(file);
          return std::to_string(cards->Cards().size()) + " " + std::to_string(mapping.requests.size()) + "\n" +
                 platform::codepage::ToNarrow(LastBox(), platform::codepage::kUtf8);
        },
        std::size_t{1} << 30);
    std::filesystem::remove(file);
    ASSERT_TRUE(result.ended) << "the import hung";
    ASSERT_TRUE(result.exitedCleanly) << "the import ran out of memory or failed";
    EXPECT_LT(result.peakGrowthKb, 64 * 1024);
    EXPECT_EQ(result.answer, std::string("0 ") + (c.asked ? "1" : "0") + "\n" +
                                 platform::codepage::ToNarrow(c.box, platform::codepage::kUtf8));
  }
}

// A pipe or a device has no size to bound before it is read and may never end: it is refused as a
// file that cannot be opened, at once.
TEST_F(CardTransferTest, APipeOrADeviceIsRefusedAtOnce) {
  const auto pipe = dir / "pipe.csv";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  for (const std::filesystem::path& path : {pipe, std::filesystem::path("/dev/zero")}) {
    SCOPED_TRACE(path.string());
    const ChildResult result = RunInChild(
        [&] {
          Import(path);
          return std::to_string(mapping.requests.size()) + " " +
                 platform::codepage::ToNarrow(LastBox(), platform::codepage::kUtf8);
        },
        std::size_t{1} << 30);
    ASSERT_TRUE(result.ended) << "the import hung";
    ASSERT_TRUE(result.exitedCleanly);
    EXPECT_EQ(result.answer, "0 Can not open the file [" + path.string() +
                                 "]!\nPossible reasons: \n1. It is opened by another program;\n2. File does not "
                                 "exist\n3. The file's size more 5M bytes.");
  }
}

TEST_F(CardTransferTest, NumbersAndFieldTrimming) {
  struct Case {
    std::wstring text;
    std::optional<int32_t> value;
  } cases[] = {{L"12", 12},
               {L"-7", -7},
               {L"+7", 7},
               {L"", std::nullopt},
               {L"+", std::nullopt},
               {L" 1", std::nullopt},
               {L"4294967295", std::nullopt},
               {L"-2147483648", INT32_MIN},
               {L"1x", std::nullopt},
               {L"１", std::nullopt}};
  for (const Case& c : cases) EXPECT_EQ(ParseCsvInt32(c.text), c.value) << std::string(c.text.begin(), c.text.end());
  std::vector<std::wstring> record = {L"  a ", L"\t\r\nb", L"", L"\u3000c"};
  TrimFieldsLeft(record);
  EXPECT_EQ(record, (std::vector<std::wstring>{L"a ", L"b", L"", L"c"}));
}

}  // namespace
}  // namespace lindro::test
