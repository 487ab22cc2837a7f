// The toolkit's own dialogs as the program opens them, in English, Simplified and Traditional
// Chinese: the contacts' Save As and Open, the sound chooser's Open and the box of the refused data
// folder with its standard button. Each is looked at as the program's windows are (CheckWindow,
// the language's script) and, under Chinese, none of the toolkit's texts may be English. Only the
// file system's names (the user's) are taken out.
#include <QAbstractButton>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QRegularExpression>
#include <QTreeView>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/file_picker.h"
#include "app/language.h"
#include "contacts/dialogs/card_manager_dlg.h"
#include "contacts/dialogs/import_dialogs.h"
#include "mainwnd/lindro_dlg.h"
#include "mainwnd/settings/set_page_ring_rec.h"
#include "mainwnd/rules/set_page_rules.h"
#include "mainwnd/settings/system_setting_dlg.h"
#include "mainwnd/startup_services.h"
#include "media/dialogs/select_feature_music_dlg.h"
#include "platform/paths/data_folder.h"
#include "platform/paths/paths.h"
#include "support/test_support.h"
#include "ui/qt_file_picker.h"
#include "windows/program_windows.h"
#include "windows/window_check.h"

namespace lindro::test {
namespace {

namespace fs = std::filesystem;

// The files the user keeps among the documents, which the pickers list.
const char* const kUserFiles[] = {"contacts.CSV", "friends.CSV", "greeting.mp3"};

bool IsCjk(char32_t c) {
  return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
         (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x3FFFF);
}

bool HoldsCjk(const QString& text) {
  for (char32_t c : text.toUcs4())
    if (IsCjk(c)) return true;
  return false;
}

// The names of the file system the dialogs show: the folders from the root to the documents and
// to the home folder, and the user's files.
std::vector<QString> FileSystemNames() {
  std::vector<QString> names;
  for (const fs::path& folder : {platform::paths::DocumentsDirectory(), fs::path(QDir::homePath().toStdString())})
    for (fs::path p = folder; !p.empty(); p = p.parent_path()) {
      names.push_back(QString::fromStdString(p.string()));
      if (!p.filename().empty()) names.push_back(QString::fromStdString(p.filename().string()));
      if (p == p.parent_path()) break;
    }
  for (const char* file : kUserFiles) names.push_back(QString::fromUtf8(file));
  return names;
}

// What the language asks of the toolkit's texts: under Chinese none is English (a word of Latin
// letters in a text without a Chinese character). The names of the file system are the user's.
std::vector<std::string> EnglishUnderChinese(QWidget& window, const WindowLanguage& language) {
  std::vector<std::string> problems;
  if (language.id == kLanguageEnglishUs) return problems;
  std::vector<QString> user = FileSystemNames();
  std::sort(user.begin(), user.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
  std::vector<OwnText> texts;
  for (OwnText& text : OwnTexts(window)) {
    // The lists of files are judged below by their columns: their names are the user's.
    const QString name = text.widget->objectName();
    if (name == QLatin1String("listView") || name == QLatin1String("treeView")) continue;
    texts.push_back(std::move(text));
  }
  if (auto* tree = window.findChild<QTreeView*>(QStringLiteral("treeView")); tree && tree->isVisible()) {
    QAbstractItemModel* model = tree->model();
    for (int section = 0; section < tree->header()->count(); ++section)
      texts.push_back({tree, model->headerData(section, Qt::Horizontal).toString()});
    // The kind of each entry: the toolkit's words. (Sizes and dates are written as the desktop's
    // own locale writes them, which the program leaves to the desktop.)
    for (int row = 0; row < model->rowCount(tree->rootIndex()); ++row)
      texts.push_back({tree, model->index(row, 2, tree->rootIndex()).data().toString()});
  }
  std::set<std::pair<const QWidget*, QString>> once;
  const QRegularExpression word(QStringLiteral("[A-Za-z]{2,}"));
  for (const OwnText& text : texts) {
    QString own = text.text;
    for (const QString& name : user) own.replace(name, QStringLiteral(" "));
    if (HoldsCjk(own) || !word.match(own).hasMatch() || !once.insert({text.widget, own}).second) continue;
    problems.push_back(DescribeWidget(text.widget) + ": \"" + own.toStdString() + "\" is English under " +
                       language.name);
  }
  return problems;
}

// The program's pickers, as LindroU installs them, while the test runs.
class ToolkitDialogs : public ::testing::TestWithParam<size_t> {
 protected:
  void SetUp() override {
    SetFilePicker(std::make_shared<QtFilePicker>());
    const fs::path documents = platform::paths::DocumentsDirectory();
    for (const char* file : kUserFiles) WriteFileBytes(documents / file, "Name,Mobile\r\n");
  }
  void TearDown() override {
    SetFilePicker(nullptr);
    for (const char* file : kUserFiles) fs::remove(platform::paths::DocumentsDirectory() / file);
  }
  const WindowLanguage& language() const { return kWindowLanguages[GetParam()]; }

  // Looks at the toolkit's dialog as at the program's windows, and at its language.
  void LookAtToolkitDialog(ProgramSession& session, QWidget& dialog, const std::string& name,
                           const WindowRules& rules = {}) {
    session.Look(dialog, name, rules);
    for (const std::string& problem : EnglishUnderChinese(dialog, session.language()))
      ADD_FAILURE() << name << ": " << problem;
  }

  void Finish(ProgramSession& session, const char* name) {
    EXPECT_GT(session.looks(), 0) << name << " was never shown";
    for (const std::string& problem : session.problems()) ADD_FAILURE() << problem;
    EXPECT_EQ(session.unexpected(), std::vector<std::string>{});
  }
};

// The picker as the contacts' backup dialog opens it: Save As for an export, Open for an import.
void FromCardsBackup(ProgramSession& session, int direction, std::function<void(QWidget&)> look) {
  session.main().ShowModule(1);
  ProgramSession::Settle();
  QWidget* view = session.main().EnsureModuleView(1);
  ASSERT_NE(view, nullptr);
  auto* backup = view->findChild<QAbstractButton*>(QString::number(cardmanagerid::kBackup));
  ASSERT_NE(backup, nullptr);
  session.Expect([direction](QWidget& ask) {
    auto* choice = ask.findChild<QAbstractButton*>(QString::number(direction));
    ASSERT_NE(choice, nullptr) << DescribeWidget(&ask);
    choice->click();
    auto* ok = ask.findChild<QAbstractButton*>(QStringLiteral("1"));
    ASSERT_NE(ok, nullptr) << DescribeWidget(&ask);
    ok->click();
  });
  session.Expect(std::move(look));
  EXPECT_TRUE(session.Run([backup] { backup->click(); })) << "the backup dialog or the picker never showed";
}

TEST_P(ToolkitDialogs, TheCardsExportSaveAsOpensInTheDocuments) {
  ProgramSession session(language());
  FromCardsBackup(session, CAskImOrOutputCardsInfoDlg::kExport, [&](QWidget& window) {
    auto* dialog = qobject_cast<QFileDialog*>(&window);
    ASSERT_NE(dialog, nullptr) << DescribeWidget(&window);
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(fs::path(dialog->directory().absolutePath().toStdString()), platform::paths::DocumentsDirectory());
    LookAtToolkitDialog(session, window, "cards-export-save-as");
  });
  Finish(session, "cards-export-save-as");
}

TEST_P(ToolkitDialogs, TheCardsImportOpenSpeaksTheLanguage) {
  ProgramSession session(language());
  FromCardsBackup(session, CAskImOrOutputCardsInfoDlg::kImport, [&](QWidget& window) {
    auto* dialog = qobject_cast<QFileDialog*>(&window);
    ASSERT_NE(dialog, nullptr) << DescribeWidget(&window);
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptOpen);
    LookAtToolkitDialog(session, window, "cards-import-open");
  });
  Finish(session, "cards-import-open");
}

TEST_P(ToolkitDialogs, TheSoundChoosersOpenSpeaksTheLanguage) {
  ProgramSession session(language());
  const std::vector<SettingsPageEntry> pages = SettingsPageList(session.main().switches());
  int page = 0;
  while (page < static_cast<int>(pages.size()) && pages[static_cast<size_t>(page)].kind != SettingsPageKind::RingRec)
    ++page;
  ASSERT_LT(page, static_cast<int>(pages.size()));
  session.Expect([&](QWidget& settings) {
    auto* ring = settings.findChild<QAbstractButton*>(QString::number(CSetPageRingRecPage::kUseRing));
    if (ring && !ring->isChecked()) ring->click();
    auto* more = settings.findChild<QAbstractButton*>(QString::number(CSetPageRingRecPage::kRingMore));
    ASSERT_NE(more, nullptr);
    session.Expect([&](QWidget& chooser) {
      auto* import = chooser.findChild<QAbstractButton*>(QString::number(CSelectFeatureMusicDlg::kImport));
      ASSERT_NE(import, nullptr) << DescribeWidget(&chooser);
      session.Expect([&](QWidget& window) {
        auto* dialog = qobject_cast<QFileDialog*>(&window);
        ASSERT_NE(dialog, nullptr) << DescribeWidget(&window);
        LookAtToolkitDialog(session, window, "sound-import-open");
      });
      EXPECT_TRUE(session.Run([import] { import->click(); })) << "the picker never showed";
    });
    EXPECT_TRUE(session.Run([more] { more->click(); })) << "the sound chooser never showed";
  });
  EXPECT_TRUE(session.Run([&session, page] { session.main().OpenSettingsDialog(page); }));
  Finish(session, "sound-import-open");
}

// The box of the start, before the skin may be read: the toolkit's own, with its standard button.
TEST_P(ToolkitDialogs, TheRefusedDataFoldersBoxSpeaksTheLanguage) {
  ProgramSession session(language());
  const std::vector<platform::paths::UnsafeEntry> unsafe = {
      {platform::paths::DataDirectory(), platform::paths::UnsafeEntry::Kind::kWritable, 0, 0777}};
  session.Expect([&](QWidget& box) {
    ASSERT_NE(box.findChild<QAbstractButton*>(), nullptr) << DescribeWidget(&box);
    box.setObjectName(QStringLiteral("dataFolderRefusal"));
    LookAtToolkitDialog(session, box, "data-folder-refused",
                        {.ownWindows = {{"dataFolderRefusal", "the start's box shows before any window of the program"}}});
  });
  EXPECT_TRUE(session.Run([&] {
    PlainMessageBoxPrompt prompt;
    prompt.Tell(DataFolderRefusedText(platform::paths::DataDirectory(), unsafe), DataFolderRefusedCaption());
  }));
  Finish(session, "data-folder-refused");
}

INSTANTIATE_TEST_SUITE_P(Languages, ToolkitDialogs, ::testing::Range<size_t>(0, 3),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                           return std::string(kWindowLanguages[info.param].name);
                         });

}  // namespace
}  // namespace lindro::test
