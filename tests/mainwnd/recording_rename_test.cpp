// Renaming a recording's file over the real recordings list and temporary folders.
#include "media/dialogs/recording_rename.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <cstdlib>

#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/language.h"
#include "platform/codepage/codepage.h"
#include "tests/mainwnd/call_history_fakes.h"

namespace lindro::test {
namespace {

namespace fs = std::filesystem;

// RenameRecordingFile asks for a name, checks it, moves the file and asks again after a refusal;
// these tests script both ends of that loop. The ask service hands out the queued answers and
// notes what it was shown, and the move service fails a set number of times before it calls the
// real MoveRecordingFile. Each outcome is read from the message boxes, the files in the folder and
// the recording's custom name. The ANSI code page decides which names can be held and where a long
// one is cut, so tests that depend on it set it before asking. One test calls MoveRecordingFile
// directly, across two file systems.
class RecordingRenameTest : public RecordingsTest {
 protected:
  RecordingRenameTest() { SetMessageBoxPresenter(boxes_); }
  ~RecordingRenameTest() override { SetMessageBoxPresenter(nullptr); }

  RecordingRenameServices Services() {
    RecordingRenameServices services;
    services.ask = [this](const std::wstring& name) -> std::optional<std::wstring> {
      shown.push_back(name);
      // An empty queue answers as a cancelled prompt. That also ends the loop when each scripted
      // name is refused, which would otherwise ask forever.
      if (answers.empty()) return std::nullopt;
      std::wstring answer = answers.front();
      answers.pop_front();
      return answer;
    };
    services.move = [this](const fs::path& from, const fs::path& to) {
      // With moveFails at 1 the first call fails and leaves 0, so the second goes through to the
      // real move. Below zero the test stays false, so later calls are not affected.
      if (moveFails-- > 0) return false;
      return MoveRecordingFile(from, to);
    };
    return services;
  }
  std::vector<std::wstring> Boxes() const {
    std::vector<std::wstring> texts;
    for (const auto& box : boxes_->shown) texts.push_back(box.text);
    return texts;
  }

  std::shared_ptr<ScriptedMessageBoxes> boxes_ = std::make_shared<ScriptedMessageBoxes>();
  std::deque<std::wstring> answers;
  std::vector<std::wstring> shown;
  int moveFails = 0;
};

TEST_F(RecordingRenameTest, NamesAsEnteredAndAskingAgain) {
  // One run of the prompt: answers are given in order, and each refused one adds its text to
  // boxes. An empty file name goes with a rename that does not happen.
  struct Case {
    const char* label;
    std::vector<std::wstring> answers;
    int moveFails;
    bool renamed;
    std::string file;  // the file's name afterwards
    std::vector<const char*> boxes;
  };
  const std::vector<Case> cases = {
      {"a.b gives a.mp3", {L"a.b"}, 0, true, "a.mp3", {}},
      {".b asks again", {L".b", L""}, 0, false, "", {"Cannot contains . in filename", "Cannot contains . in filename"}},
      {"an existing file's name asks again",
       {L"taken", L"free"},
       0,
       true,
       "free.mp3",
       {"The recording name exists already"}},
      {"a name another recording holds asks again",
       {L"held", L"mine"},
       0,
       true,
       "mine.mp3",
       {"The recording name exists already"}},
      {"longer than 20 bytes is cut", {L"abcdefghijklmnopqrstuvwxy"}, 0, true, "abcdefghijklmnopqrst.mp3", {}},
      {"a failed move asks again", {L"x", L"x"}, 1, true, "x.mp3", {"Invalidate filename or permission error"}},
      {"a slash asks again",
       {L"sub/name", L"name"},
       0,
       true,
       "name.mp3",
       {"The recording name cannot contain / or \\"}},
      {"a backslash asks again",
       {L"..\\up", L"a\\b.c", L"up"},
       0,
       true,
       "up.mp3",
       {"Cannot contains . in filename", "The recording name cannot contain / or \\"}},
      {"cancelled", {}, 0, false, "", {}},
  };
  // In this code page each of the letters used takes one byte, so the limit of 20 bytes is also 20
  // letters.
  platform::codepage::SetAnsiCodePage(platform::codepage::kWestern);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    boxes_->shown.clear();
    shown.clear();
    answers.assign(c.answers.begin(), c.answers.end());
    // The count is set anew for each case, because the move service leaves it below zero.
    moveFails = c.moveFails;
    fs::remove_all(Folder());
    Touch(Folder() / "taken.mp3");
    // Another recording whose custom name is "held" and whose file is gone.
    Recording* other = recordings_->AddRecording(kRecordingCall);
    // No held.mp3 lies in the folder, so a refusal of "held" shows that names are compared with
    // the list too and not just with the files.
    other->SetCustomName(L"held");
    Recording* recording = recordings_->AddRecording(kRecordingSelf);
    // The path follows the custom name, so the old one has to be kept before the rename.
    const PathBuffer old = recordings_->GetRecordingFilePath(*recording);
    const std::wstring oldName = recording->GetCustomName();
    ASSERT_FALSE(old.IsEmpty());
    std::vector<std::wstring> removedNames;
    // The scoped connection ends with the case; otherwise the signal would still write into a
    // removedNames that is gone.
    boost::signals2::scoped_connection connection =
        SoundFileRemovedSignal().connect([&](const std::wstring& name) { removedNames.push_back(name); });

    EXPECT_EQ(RenameRecordingFile(*recordings_, *recording, L"shown", nullptr, Services()), c.renamed);
    std::vector<std::wstring> expected;
    for (const char* box : c.boxes) expected.push_back(Translate(std::string(box)));
    EXPECT_EQ(Boxes(), expected);
    // Each answer takes one question, and a run without a rename takes one more, the cancelled
    // one: ".b" has two answers and three questions. The prompt offers the same text each time,
    // not the refused name.
    EXPECT_EQ(shown, std::vector<std::wstring>(c.answers.size() + (c.renamed ? 0 : 1), L"shown"));
    // Nothing went into a subfolder or beside the folder.
    for (const auto& entry : fs::recursive_directory_iterator(Folder().parent_path()))
      EXPECT_FALSE(entry.is_directory() && entry.path() != Folder() && entry.path().filename() != "CallRegister")
          << entry.path();
    if (c.renamed) {
      EXPECT_TRUE(fs::exists(Folder() / c.file));
      EXPECT_FALSE(fs::exists(old.Native()));
      EXPECT_EQ(recordings_->GetRecordingFilePath(*recording).Native(), (Folder() / c.file).string());
      // The signal carries the old file name, without its folder, and comes once per rename, even
      // when the first move failed.
      EXPECT_EQ(removedNames, std::vector<std::wstring>{old.FileName()});
    } else {
      EXPECT_TRUE(fs::exists(old.Native()));
      EXPECT_TRUE(removedNames.empty());
      EXPECT_EQ(recording->GetCustomName(), oldName);
    }
    // Clearing the folder does not empty the list, and a recording left there would keep its name
    // taken for the cases that follow.
    recordings_->DeleteRecording(recording);
    recordings_->DeleteRecording(other);
  }
}

TEST_F(RecordingRenameTest, AMissingFileEndsTheRename) {
  Recording* recording = recordings_->AddRecording(kRecordingMemo);
  fs::remove(recordings_->GetRecordingFilePath(*recording).Native());
  answers = {L"new", L"again"};
  EXPECT_FALSE(RenameRecordingFile(*recordings_, *recording, L"shown", nullptr, Services()));
  EXPECT_EQ(Boxes(), std::vector<std::wstring>{Translate("Recording file missing")});
  // One answer is used up and one is left: the missing file is reported after the first name and
  // there is no second question, since no other name could help.
  EXPECT_EQ(answers.size(), 1u);
}

// Under an English interface (code page 1252) a Chinese name is refused with what would hold it,
// every time, and no file named "?????" appears; in code page 936 the same name is taken.
TEST_F(RecordingRenameTest, ANameTheCodePageCannotHoldIsRefused) {
  namespace cp = platform::codepage;
  // The page is set before the recording is made, so the name it starts with is stored under the
  // same page as the refused ones are tried in.
  cp::SetAnsiCodePage(cp::kWestern);
  Recording* recording = recordings_->AddRecording(kRecordingMemo);
  const PathBuffer old = recordings_->GetRecordingFilePath(*recording);
  const std::wstring oldName = recording->GetCustomName();
  // Both names are refused, and the empty queue then cancels, so the call returns false after two
  // boxes.
  answers = {L"王五的留言", L"张三的留言"};
  EXPECT_FALSE(RenameRecordingFile(*recordings_, *recording, L"shown", nullptr, Services()));
  const std::wstring refusal = Translate(
      "This text holds characters that the code page of the interface language cannot store. To store them, run the "
      "program in Simplified Chinese, or set AnsiCodePage=936 in [ExtParam] of FuncCfg.ini.");
  EXPECT_EQ(Boxes(), (std::vector<std::wstring>{refusal, refusal}));
  EXPECT_EQ(boxes_->shown[0].caption, Translate("Error"));
  EXPECT_EQ(recording->GetCustomName(), oldName);
  EXPECT_TRUE(fs::exists(old.Native()));
  for (const auto& entry : fs::directory_iterator(Folder()))
    EXPECT_EQ(entry.path().filename().string().find('?'), std::string::npos) << entry.path();

  // A name that no code page of the program holds says so.
  boxes_->shown.clear();
  // This emoji is in none of the three pages, so advising another interface language would not
  // help and the message differs.
  answers = {L"\U0001F600"};
  EXPECT_FALSE(RenameRecordingFile(*recordings_, *recording, L"shown", nullptr, Services()));
  EXPECT_EQ(Boxes(),
            std::vector<std::wstring>{Translate(
                "This text holds characters that none of the program's code pages (936, 950 and 1252) can store.")});

  // Switching the page alone makes the difference: the recording is the same one, and its name is
  // one of the two refused above.
  cp::SetAnsiCodePage(cp::kGbk);
  boxes_->shown.clear();
  answers = {L"王五的留言"};
  EXPECT_TRUE(RenameRecordingFile(*recordings_, *recording, L"shown", nullptr, Services()));
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(recording->GetCustomName(), L"王五的留言");
  EXPECT_TRUE(fs::exists(Folder() / "王五的留言.mp3"));
}

// In a double-byte code page the cut never splits a character: 1 + 10 x 2 bytes keep 19.
TEST_F(RecordingRenameTest, TheCutKeepsWholeCharacters) {
  // The page is shared by the whole process, so the one in force is kept and put back.
  const unsigned codePage = platform::codepage::AnsiCodePage();
  platform::codepage::SetAnsiCodePage(936);
  Recording* recording = recordings_->AddRecording(kRecordingSelf);
  // The name is 21 bytes in code page 936, and the 20-byte limit falls in the middle of the tenth
  // double-byte character, which is therefore dropped whole.
  answers = {L"a" + std::wstring(10, L'\u5f55')};
  const bool renamed = RenameRecordingFile(*recordings_, *recording, L"shown", nullptr, Services());
  // The name is read while page 936 is still set, and the page is put back before the checks.
  const std::wstring name = recording->GetCustomName();
  platform::codepage::SetAnsiCodePage(codePage);
  EXPECT_TRUE(renamed);
  EXPECT_EQ(name, L"a" + std::wstring(9, L'\u5f55'));
  namespace cp = platform::codepage;
  // On disk the name is UTF-8 whatever the ANSI code page, so the path is built that way.
  EXPECT_TRUE(fs::exists(Folder() / cp::ToNarrow(name + L".mp3", cp::kUtf8)));
}

// An old recording on another mount than the recordings folder: copied, then the old one removed.
TEST_F(RecordingRenameTest, AMoveAcrossFileSystemsCopies) {
  struct stat shm {}, here {};
  // The folder must exist before stat can tell which device it is on.
  fs::create_directories(Folder());
  // A rename works within one file system, so the copying is reached when the two device numbers
  // differ; on one device the test would prove nothing and is skipped.
  if (::stat("/dev/shm", &shm) != 0 || ::stat(Folder().c_str(), &here) != 0 || shm.st_dev == here.st_dev)
    GTEST_SKIP() << "no second file system";
  // mkdtemp writes the folder's real name over the X characters, so this has to be a writable
  // array, and the path is made from it afterwards.
  char pattern[] = "/dev/shm/lindro-rename-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const fs::path other = pattern;
  const fs::path from = other / "old.mp3";
  WriteFileBytes(from, "ID3 body");
  EXPECT_TRUE(MoveRecordingFile(from, Folder() / "new.mp3"));
  EXPECT_FALSE(fs::exists(from));
  EXPECT_EQ(ReadFileBytes(Folder() / "new.mp3"), "ID3 body");
  // This folder lies outside the fixture's temporary ones, so the test removes it itself.
  fs::remove_all(other);
}

}  // namespace
}  // namespace lindro::test
