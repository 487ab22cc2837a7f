// Files cut short inside a text, as a full disk or a broken copy leaves them, read by every store
// that keeps wide texts in the key/value archive (cards, categories, batch-dial tasks, settings):
// the text keeps what the file still holds, less a character the cut split; a number, a name or a
// password that was cut keeps its value instead. The files come from make_cut_files.py.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/settings.h"
#include "batch/batch_dial_manager.h"
#include "contacts/card_class_manager.h"
#include "contacts/card_manager.h"
#include "platform/codepage/codepage.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

const fs::path& CutFiles() { return lindro::test::FilesWrittenBy("tests/batch/make_cut_files.py"); }

struct AnsiGuard {
  unsigned old = platform::codepage::AnsiCodePage();
  AnsiGuard() { platform::codepage::SetAnsiCodePage(936); }
  ~AnsiGuard() { platform::codepage::SetAnsiCodePage(old); }
};

// What a store read from the file: a value that lies before the cut, the value the cut fell in,
// and whether the store saw the damage (which keeps a copy of the file before it is replaced).
struct Read {
  std::wstring before;
  std::wstring cut;
  bool damaged = false;
};

// A file the store did not read as it should: what it read instead, in place of the value before
// the cut.
Read Unread(const std::wstring& what) {
  Read read;
  read.before = what;
  return read;
}

Read Cards(std::istream& in, int codePage) {
  std::vector<std::unique_ptr<CardInfo>> cards;
  uint32_t nextId = 1;
  Read read;
  ReadCardArchive(in, codePage, cards, nextId, &read.damaged);
  if (cards.size() != 1) return Unread(L"cards: " + std::to_wstring(cards.size()));
  read.before = cards[0]->name;
  read.cut = cards[0]->GetField(kFieldMemo);
  return read;
}

Read Categories(std::istream& in, int codePage) {
  std::vector<CardClassPtr> classes;
  int32_t nextId = 100;
  Read read;
  ReadClassArchive(in, codePage, classes, nextId, &read.damaged);
  if (classes.size() != 2) return Unread(L"categories: " + std::to_wstring(classes.size()));
  read.before = classes[1]->name;
  read.cut = classes[1]->leaveWordMusic;
  return read;
}

std::vector<BatchDialTaskInfo> Tasks(std::istream& in, int codePage, bool& damaged) {
  std::vector<BatchDialTaskInfo> tasks;
  uint32_t nextId = 0;
  ReadBatchDialArchive(in, codePage, tasks, nextId, &damaged);
  return tasks;
}

Read TaskRecording(std::istream& in, int codePage) {
  Read read;
  const auto tasks = Tasks(in, codePage, read.damaged);
  if (tasks.size() != 1) return Unread(L"tasks: " + std::to_wstring(tasks.size()));
  read.before = tasks[0].t_name;
  read.cut = tasks[0].t_recording;
  return read;
}

Read TargetName(std::istream& in, int codePage) {
  Read read;
  const auto tasks = Tasks(in, codePage, read.damaged);
  if (tasks.size() != 1 || tasks[0].targets.size() != 1) return Unread(L"tasks: " + std::to_wstring(tasks.size()));
  read.before = tasks[0].t_recording;
  read.cut = tasks[0].targets[0].n_name;
  return read;
}

Read TaskBeginTime(std::istream& in, int codePage) {
  Read read;
  const auto tasks = Tasks(in, codePage, read.damaged);
  if (tasks.size() != 1) return Unread(L"tasks: " + std::to_wstring(tasks.size()));
  read.before = std::to_wstring(tasks[0].taskid);
  read.cut = std::to_wstring(tasks[0].t_begintime);
  return read;
}

// The settings, with the key before the cut and the key the cut fell in.
template <std::wstring SettingsRecord::*Before, std::wstring SettingsRecord::*Cut>
Read Settings(std::istream& in, int codePage) {
  SettingsRecord record;
  Read read;
  if (!record.LoadFromArchive(in, codePage, &read.damaged)) return Unread(L"no settings");
  read.before = record.*Before;
  read.cut = record.*Cut;
  return read;
}

TEST(CutText, EachStoreKeepsTheTextBeforeTheCutAndNoPartOfANumberOrPassword) {
  AnsiGuard ansi;
  std::wstring memo;
  for (int i = 0; i < 200; ++i) memo += L"备注";
  const struct {
    const char* file;
    int codePage;
    std::function<Read(std::istream&, int)> read;
    std::wstring before;
    std::wstring cut;
  } cases[] = {
      {"card_memo_utf8.bin", 65001, Cards, L"王五", memo},
      {"card_memo_ansi.bin", 0, Cards, L"王五", memo},
      {"class_greeting_utf8.bin", 65001, Categories, L"客户", L"/铃声/留言"},
      {"task_recording_utf8.bin", 65001, TaskRecording, L"客户回访", L"/录音/问"},
      {"task_recording_ansi.bin", 0, TaskRecording, L"客户回访", L"/录音/问"},
      {"target_name_utf8.bin", 65001, TargetName, L"/录音/问候.wav", L"张三"},
      {"task_begintime_utf8.bin", 65001, TaskBeginTime, L"5", L"0"},
      {"settings_note_utf8.bin", 65001, Settings<&SettingsRecord::sp_smsmobile, &SettingsRecord::sp_defshortmsgnote>,
       L"13800138000", L"新短信"},
      {"settings_password_utf8.bin", 65001, Settings<&SettingsRecord::sp_skinname, &SettingsRecord::sp_password>,
       L"Blue", L""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    std::istringstream in(lindro::test::ReadFileBytes(CutFiles() / c.file), std::ios::binary);
    const Read read = c.read(in, c.codePage);
    EXPECT_EQ(read.before, c.before);
    EXPECT_EQ(read.cut, c.cut);
    EXPECT_TRUE(read.damaged);
  }
}

}  // namespace
