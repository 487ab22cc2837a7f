// The folder and file pickers: the filter conversion, the owners' classes through a scripted
// picker, and Qt's dialog as the real picker configures it (never run modally here).
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QListView>
#include <QLocale>
#include <QSplitter>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "app/file_picker.h"
#include "app/language.h"
#include "platform/codepage/codepage.h"
#include "support/test_support.h"
#include "ui/qt_file_picker.h"

namespace cp = platform::codepage;
namespace fs = std::filesystem;
using lindro::test::TempDir;

namespace {

using Filters = std::vector<std::wstring>;

TEST(FileFilter, WindowsFiltersBecomeNameFilters) {
  struct Case {
    const wchar_t* filter;
    Filters expected;
  };
  const Case cases[] = {
      {L"Text|*.txt|All|*.*|", {L"Text (*.txt)", L"All (*)"}},
      {L"Text|*.txt|All|*.*||", {L"Text (*.txt)", L"All (*)"}},
      {L"Text|*.txt", {L"Text (*.txt)"}},
      // Several patterns, blanks and empty items between them.
      {L"Sound files| *.wav ; ;*.MP3 |", {L"Sound files (*.wav *.MP3)"}},
      // "*.*" is every file, also among other patterns; "*.txt.*" stays as it is.
      {L"Any|*.mp3;*.*;*.txt.*|", {L"Any (*.mp3 * *.txt.*)"}},
      // A description that names its patterns keeps them; the dialog hides only the added ones.
      {L"vCard (*.vcf)|*.vcf|", {L"vCard (*.vcf) (*.vcf)"}},
      // The list ends at an empty description or at a description without patterns.
      {L"Text|*.txt||Hidden|*.h|", {L"Text (*.txt)"}},
      {L"Text||All|*.*|", {}},
      {L"Text| ; |All|*.*|", {}},
      {L"Text|", {}},
      {L"|*.txt|", {}},
      {L"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(ConvertFileFilter(c.filter), c.expected) << fs::path(c.filter).string();
}

// A picker that records what it was asked and answers from its script.
struct ScriptedPicker : IFilePicker {
  std::vector<FolderPickRequest> folderRequests;
  std::vector<FilePickRequest> fileRequests;
  std::optional<std::wstring> folderAnswer;
  std::optional<FilePickResult> fileAnswer;
  std::optional<std::wstring> PickFolder(const FolderPickRequest& request) override {
    folderRequests.push_back(request);
    return folderAnswer;
  }
  std::optional<FilePickResult> PickFiles(const FilePickRequest& request) override {
    fileRequests.push_back(request);
    return fileAnswer;
  }
};

class PickerTest : public ::testing::Test {
 protected:
  void SetUp() override { SetFilePicker(picker_); }
  void TearDown() override { SetFilePicker(nullptr); }
  std::shared_ptr<ScriptedPicker> picker_ = std::make_shared<ScriptedPicker>();
};

TEST_F(PickerTest, FolderBrowserStartsWithTheTranslatedTitleAndItsFlags) {
  CDirDialog dialog;
  EXPECT_EQ(dialog.title, Translate("Select Directory"));
  EXPECT_EQ(dialog.browseFlags, 0x5Du);
  EXPECT_TRUE(dialog.selectedPath.empty() && dialog.rootFolder.empty() && dialog.startFolder.empty());

  picker_->folderAnswer = L"/home/user/Records";
  int owner = 0;
  ASSERT_TRUE(dialog.BrowseForFolder(&owner));
  EXPECT_EQ(dialog.selectedPath, L"/home/user/Records");
  ASSERT_EQ(picker_->folderRequests.size(), 1u);
  const FolderPickRequest& asked = picker_->folderRequests[0];
  EXPECT_EQ(asked.parent, &owner);
  EXPECT_EQ(asked.title, dialog.title);
  EXPECT_EQ(asked.flags, 0x5Du);
  EXPECT_TRUE(asked.rootFolder.empty() && asked.startFolder.empty());
}

TEST_F(PickerTest, StartFolderLosesTrailingBlanksAndOneSeparator) {
  const std::pair<const wchar_t*, const wchar_t*> cases[] = {
      {L"/data/Records/ ", L"/data/Records"}, {L"/data/Records\\\t", L"/data/Records"},
      {L"/data/Records", L"/data/Records"},   {L"/data/Records//", L"/data/Records/"},
      {L"D:\\Records\\ ", L"D:\\Records"},    {L"/", L"/"},
  };
  for (auto [start, expected] : cases) {
    CDirDialog dialog;
    dialog.startFolder = start;
    dialog.BrowseForFolder(nullptr);
    ASSERT_FALSE(picker_->folderRequests.empty());
    EXPECT_EQ(picker_->folderRequests.back().startFolder, expected) << fs::path(start).string();
    EXPECT_EQ(dialog.startFolder, start);
  }
}

TEST_F(PickerTest, RootFolderMustBeAFolder) {
  TempDir dir;
  fs::create_directories(dir / "calls");
  CDirDialog dialog;
  dialog.rootFolder = (dir / "missing").wstring();
  picker_->folderAnswer = (dir / "calls").wstring();
  EXPECT_FALSE(dialog.BrowseForFolder(nullptr));
  EXPECT_TRUE(picker_->folderRequests.empty()) << "nothing is shown for a root that is not a folder";

  dialog.rootFolder = (dir / "calls").wstring() + L"/";
  EXPECT_TRUE(dialog.BrowseForFolder(nullptr));
  ASSERT_EQ(picker_->folderRequests.size(), 1u);
  EXPECT_EQ(picker_->folderRequests[0].rootFolder, (dir / "calls").wstring());
}

TEST_F(PickerTest, NoFolderChosenKeepsTheSelectedPath) {
  CDirDialog dialog;
  dialog.selectedPath = L"/before";
  for (std::optional<std::wstring> answer : {std::optional<std::wstring>(), std::optional<std::wstring>(L""),
                                             std::optional<std::wstring>(L"relative/name")}) {
    picker_->folderAnswer = answer;
    EXPECT_FALSE(dialog.BrowseForFolder(nullptr));
    EXPECT_EQ(dialog.selectedPath, L"/before");
  }
  SetFilePicker(nullptr);
  EXPECT_FALSE(dialog.BrowseForFolder(nullptr));
}

TEST_F(PickerTest, FileDialogHandsItsArgumentsToThePickerWithoutAnOwner) {
  int owner = 0;
  CEnFileDialog dialog(false, L"wav", L"/music/call 1.wav", ofn::kOverwritePrompt | ofn::kHideReadOnly,
                       L"Wave files|*.wav|All files|*.*||", &owner);
  dialog.filterIndex = 2;
  dialog.initialFolder = L"/music";
  picker_->fileAnswer = FilePickResult{{L"/music/Call 2.part.wav"}, 1};
  EXPECT_EQ(dialog.DoModal(), msgbox::kIdOk);

  ASSERT_EQ(picker_->fileRequests.size(), 1u);
  const FilePickRequest& asked = picker_->fileRequests[0];
  EXPECT_FALSE(asked.open);
  EXPECT_EQ(asked.defaultExtension, L"wav");
  EXPECT_EQ(asked.fileName, L"/music/call 1.wav");
  EXPECT_EQ(asked.flags, ofn::kOverwritePrompt | ofn::kHideReadOnly);
  EXPECT_EQ(asked.nameFilters, (Filters{L"Wave files (*.wav)", L"All files (*)"}));
  EXPECT_EQ(asked.filterIndex, 2);
  EXPECT_EQ(asked.initialFolder, L"/music");

  EXPECT_EQ(dialog.GetPathName(), L"/music/Call 2.part.wav");
  EXPECT_EQ(dialog.GetFileName(), L"Call 2.part.wav");
  EXPECT_EQ(dialog.GetFileExt(), L"wav");
  EXPECT_EQ(dialog.GetFileTitle(), L"Call 2.part");
  EXPECT_EQ(dialog.GetFolderPath(), L"/music");
  EXPECT_EQ(dialog.filterIndex, 1);
}

// A file dialog that names no folder opens in the user's documents, not in the program folder the
// process runs in; a folder the owner or the file name gives is kept.
TEST_F(PickerTest, FileDialogWithoutAFolderOpensInTheDocuments) {
  lindro::test::IsolatedFolders folders;
  const std::wstring documents = folders.documents().wstring();
  const struct {
    const wchar_t* fileName;
    const wchar_t* initialFolder;
    std::wstring asked;
  } cases[] = {
      {L"", L"", documents},
      {L"Colleague", L"", documents},
      {L"/music/call 1.wav", L"", L""},
      {L"Colleague", L"/music", L"/music"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(fs::path(c.fileName).string() + " in " + fs::path(c.initialFolder).string());
    picker_->fileRequests.clear();
    CEnFileDialog dialog(false, L"csv", c.fileName);
    dialog.initialFolder = c.initialFolder;
    dialog.DoModal();
    ASSERT_EQ(picker_->fileRequests.size(), 1u);
    EXPECT_EQ(picker_->fileRequests[0].initialFolder, c.asked);
    EXPECT_EQ(picker_->fileRequests[0].fileName, c.fileName);
  }
}

// A folder browser that names no folder opens in the user's documents, as the file dialogs do,
// not in the program folder the process runs in; a start folder or a root the owner gives is kept.
TEST_F(PickerTest, FolderBrowserWithoutAFolderOpensInTheDocuments) {
  lindro::test::IsolatedFolders folders;
  const std::wstring documents = folders.documents().wstring();
  fs::create_directories(folders.documents() / "Exports");
  const std::wstring root = (folders.documents() / "Exports").wstring();
  const struct {
    std::wstring start, root, initial;
  } cases[] = {
      {L"", L"", documents},
      {L"/music", L"", L""},
      {L"", root, L""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(fs::path(c.start).string() + " within " + fs::path(c.root).string());
    picker_->folderRequests.clear();
    CDirDialog dialog;
    dialog.startFolder = c.start;
    dialog.rootFolder = c.root;
    dialog.BrowseForFolder(nullptr);
    ASSERT_EQ(picker_->folderRequests.size(), 1u);
    EXPECT_EQ(picker_->folderRequests[0].initialFolder, c.initial);
    EXPECT_EQ(picker_->folderRequests[0].startFolder, c.start);
  }
}

// Names past ASCII, and a name that is not UTF-8 on disk, come apart as they do in English.
TEST_F(PickerTest, FileNamePartsOfChineseAndForeignNames) {
  const struct {
    std::wstring path, name, ext, title, folder;
  } cases[] = {
      {L"/home/张三/录音/录音 一.mp3", L"录音 一.mp3", L"mp3", L"录音 一", L"/home/张三/录音"},
      {L"/home/张三/名片.备份.csv", L"名片.备份.csv", L"csv", L"名片.备份", L"/home/张三"},
      {L"/home/user/通讯录", L"通讯录", L"", L"通讯录", L"/home/user"},
      {L"/home/user/caf\xDCE9.mp3", L"caf\xDCE9.mp3", L"mp3", L"caf\xDCE9", L"/home/user"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(cp::NativePath(c.path).string());
    picker_->fileAnswer = FilePickResult{{c.path}, 1};
    CEnFileDialog dialog(true);
    ASSERT_EQ(dialog.DoModal(), msgbox::kIdOk);
    EXPECT_EQ(dialog.GetPathName(), c.path);
    EXPECT_EQ(dialog.GetFileName(), c.name);
    EXPECT_EQ(dialog.GetFileExt(), c.ext);
    EXPECT_EQ(dialog.GetFileTitle(), c.title);
    EXPECT_EQ(dialog.GetFolderPath(), c.folder);
  }
}

TEST_F(PickerTest, FolderBrowserKeepsToARootWithAChineseName) {
  TempDir dir;
  const fs::path root = dir / "张三" / "录音";
  fs::create_directories(root);
  const std::wstring wideRoot = cp::WidePath(root);
  CDirDialog dialog;
  dialog.rootFolder = wideRoot + L"/";
  picker_->folderAnswer = wideRoot + L"/一月";
  ASSERT_TRUE(dialog.BrowseForFolder(nullptr));
  ASSERT_EQ(picker_->folderRequests.size(), 1u);
  EXPECT_EQ(picker_->folderRequests[0].rootFolder, wideRoot);
  EXPECT_EQ(dialog.selectedPath, wideRoot + L"/一月");
}

TEST_F(PickerTest, CancelledFileDialogChoosesNothing) {
  CEnFileDialog dialog(true, L"", L"", ofn::kFileMustExist | ofn::kAllowMultiSelect, L"Cards|*.vcf|");
  EXPECT_EQ(dialog.DoModal(), msgbox::kIdCancel);
  picker_->fileAnswer = FilePickResult{{}, 1};
  EXPECT_EQ(dialog.DoModal(), msgbox::kIdCancel);
  EXPECT_TRUE(dialog.GetPathName().empty() && dialog.GetFileName().empty() && dialog.GetPathNames().empty());

  picker_->fileAnswer = FilePickResult{{L"/a/one.vcf", L"/a/two.vcf"}, 1};
  EXPECT_EQ(dialog.DoModal(), msgbox::kIdOk);
  EXPECT_EQ(dialog.GetPathNames().size(), 2u);
  EXPECT_EQ(dialog.GetPathName(), L"/a/one.vcf");
  SetFilePicker(nullptr);
  CEnFileDialog unasked(true);
  EXPECT_EQ(unasked.DoModal(), msgbox::kIdCancel);
}

// ---- Qt's dialog as the real picker sets it up ----

QStringList Names(const std::vector<std::wstring>& filters) {
  QStringList names;
  for (const auto& f : filters) names << QString::fromStdWString(f);
  return names;
}

TEST(QtFilePicker, SaveDialogIsConfiguredAsAsked) {
  TempDir dir;
  FilePickRequest request;
  request.open = false;
  request.defaultExtension = L"wav";
  request.fileName = (dir / "call 1.wav").wstring();
  request.flags = ofn::kHideReadOnly;  // no overwrite prompt
  request.nameFilters = ConvertFileFilter(L"Wave files|*.wav|All files|*.*||");
  request.filterIndex = 2;
  std::unique_ptr<QFileDialog> dialog = QtFilePicker::CreateFileDialog(request);

  EXPECT_EQ(dialog->parentWidget(), nullptr);
  EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
  EXPECT_EQ(dialog->fileMode(), QFileDialog::AnyFile);
  EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
  EXPECT_TRUE(dialog->testOption(QFileDialog::HideNameFilterDetails));
  EXPECT_TRUE(dialog->testOption(QFileDialog::DontConfirmOverwrite));
  EXPECT_EQ(dialog->defaultSuffix(), QStringLiteral("wav"));
  EXPECT_EQ(dialog->nameFilters(), Names(request.nameFilters));
  EXPECT_EQ(dialog->selectedNameFilter(), QStringLiteral("All files"));
  EXPECT_EQ(dialog->directory().absolutePath(), QString::fromStdString(dir.path().string()));
  EXPECT_EQ(QtFilePicker::ReadFileDialog(*dialog).filterIndex, 2);

  request.flags = ofn::kDefault;
  EXPECT_FALSE(QtFilePicker::CreateFileDialog(request)->testOption(QFileDialog::DontConfirmOverwrite));
}

TEST(QtFilePicker, OpenDialogFileModeFollowsTheFlags) {
  FilePickRequest request;
  request.open = true;
  request.flags = ofn::kDefault;
  EXPECT_EQ(QtFilePicker::CreateFileDialog(request)->fileMode(), QFileDialog::AnyFile);
  request.flags = ofn::kFileMustExist;
  EXPECT_EQ(QtFilePicker::CreateFileDialog(request)->fileMode(), QFileDialog::ExistingFile);
  request.flags = ofn::kFileMustExist | ofn::kAllowMultiSelect;
  std::unique_ptr<QFileDialog> dialog = QtFilePicker::CreateFileDialog(request);
  EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFiles);
  EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptOpen);
  EXPECT_EQ(QtFilePicker::ReadFileDialog(*dialog).filterIndex, 1);
}

// The converted filters show what Windows showed: every file for "*.*", and the extension in any
// letter case.
TEST(QtFilePicker, AllFilesFilterShowsNamesWithoutADot) {
  TempDir dir;
  for (const char* name : {"README", "notes.TXT", "a.txt", "b.wav"}) lindro::test::WriteFileBytes(dir / name, "x");
  FilePickRequest request;
  request.nameFilters = ConvertFileFilter(L"Text|*.txt|All|*.*|");
  request.initialFolder = dir.path().wstring();
  std::unique_ptr<QFileDialog> dialog = QtFilePicker::CreateFileDialog(request);
  auto* model = dialog->findChild<QFileSystemModel*>();
  ASSERT_NE(model, nullptr);
  auto shown = [&] {
    QModelIndex root = model->index(QString::fromStdString(dir.path().string()));
    QStringList names;
    for (int i = 0; i < model->rowCount(root); ++i) {
      QModelIndex index = model->index(i, 0, root);
      if (model->flags(index) & Qt::ItemIsEnabled) names << model->fileName(index);
    }
    names.sort();
    return names;
  };
  const QString folder = QString::fromStdString(dir.path().string());
  dialog->open();
  dialog->selectNameFilter(QStringLiteral("All (*)"));
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return model->rowCount(model->index(folder)) == 4; }, lindro::test::kEventDeadlineMs));
  EXPECT_EQ(shown(), (QStringList{"README", "a.txt", "b.wav", "notes.TXT"}));
  // The model filters again once the event loop runs.
  dialog->selectNameFilter(QStringLiteral("Text (*.txt)"));
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        return shown() == QStringList{"a.txt", "notes.TXT"};
      },
      lindro::test::kEventDeadlineMs))
      << shown().join(' ').toStdString();
  EXPECT_EQ(QtFilePicker::ReadFileDialog(*dialog).filterIndex, 1);
  dialog->close();
}

// The toolkit keeps the places pane's width from one file dialog to the next: one left narrow (as
// under a language of shorter place names) does not cut the places of the next.
TEST(QtFilePicker, ThePlacesPaneHoldsItsLongestPlaceWhateverWidthTheLastDialogLeft) {
  {
    std::unique_ptr<QFileDialog> first = QtFilePicker::CreateFileDialog(FilePickRequest{});
    first->show();
    auto* splitter = first->findChild<QSplitter*>(QStringLiteral("splitter"));
    ASSERT_NE(splitter, nullptr);
    const int total = splitter->sizes().value(0) + splitter->sizes().value(1);
    splitter->setSizes({30, total - 30});
    first->close();
  }
  std::unique_ptr<QFileDialog> dialog = QtFilePicker::CreateFileDialog(FilePickRequest{});
  dialog->show();
  auto* sidebar = dialog->findChild<QListView*>(QStringLiteral("sidebar"));
  ASSERT_NE(sidebar, nullptr);
  ASSERT_GT(sidebar->model()->rowCount(), 0);
  EXPECT_GE(sidebar->viewport()->width(), sidebar->sizeHintForColumn(0));
  dialog->close();
}

// The toolkit writes sizes and dates in the desktop's locale; the list writes them in the program's
// language (the default locale), whatever the desktop's is.
TEST(QtFilePicker, TheFileListWritesSizesAndDatesInTheProgramsLanguage) {
  struct DefaultLocale {
    QLocale before = QLocale();
    ~DefaultLocale() { QLocale::setDefault(before); }
  } restore;
  const QLocale language(QLocale::system().language() == QLocale::Chinese ? QStringLiteral("en_US")
                                                                          : QStringLiteral("zh_TW"));
  QLocale::setDefault(language);
  TempDir dir;
  lindro::test::WriteFileBytes(dir / "greeting.wav", std::string(13, 'x'));
  fs::create_directories(dir / "calls");
  const QString folder = QString::fromStdString(dir.path().string());
  FilePickRequest request;
  request.open = true;
  request.initialFolder = dir.path().wstring();
  std::unique_ptr<QFileDialog> dialog = QtFilePicker::CreateFileDialog(request);
  auto* files = dialog->findChild<QFileSystemModel*>();
  auto* list = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
  ASSERT_NE(files, nullptr);
  ASSERT_NE(list, nullptr);
  dialog->open();
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return files->rowCount(files->index(folder)) == 2; }, lindro::test::kEventDeadlineMs));
  QAbstractItemModel* shown = list->model();
  const QModelIndex root = list->rootIndex();
  int checked = 0;
  for (int row = 0; row < shown->rowCount(root); ++row) {
    const QString name = shown->index(row, 0, root).data().toString();
    const QString size = shown->index(row, 1, root).data().toString();
    const QString date = shown->index(row, 3, root).data().toString();
    const QFileInfo info(QDir(folder).filePath(name));
    SCOPED_TRACE(name.toStdString());
    EXPECT_EQ(size, info.isDir() ? QString() : language.formattedDataSize(13));
    EXPECT_EQ(date, language.toString(info.lastModified(), ShortDateTimeFormat(language)));
    if (!info.isDir()) {
      EXPECT_NE(size, QLocale::system().formattedDataSize(13));
    }
    ++checked;
  }
  EXPECT_EQ(checked, 2);
  dialog->close();
}

// Every letter of a language's form is one the toolkit writes: the day period of zh_TW ("B") comes
// out as the afternoon marker, not as a "B" before the time.
TEST(QtFilePicker, FileDatesOfEachLanguageAreWrittenWithoutLiteralPatternLetters) {
  const QDateTime afternoon(QDate(2026, 12, 16), QTime(15, 4));
  const struct {
    const char* locale;
    const char* shown;  // empty: only no stray letter
  } cases[] = {
      {"zh_TW", "2026/12/16 \u4e0b\u53483:04"},
      {"zh_CN", "2026/12/16 15:04"},
      {"en_US", ""},
  };
  for (const auto& c : cases) {
    const QLocale locale(QString::fromLatin1(c.locale));
    const QString shown = locale.toString(afternoon, ShortDateTimeFormat(locale));
    EXPECT_FALSE(shown.contains(QLatin1Char('B'))) << c.locale << ": " << shown.toStdString();
    if (*c.shown) {
      EXPECT_EQ(shown.toStdString(), c.shown) << c.locale;
    }
  }
}

// The folder the owner opens the browser in is shown with nothing chosen in it; a start folder
// goes first, and a folder outside the root is not opened.
TEST(QtFilePicker, FolderBrowserOpensInItsInitialFolder) {
  TempDir documents, root;
  fs::create_directories(documents / "Exports");
  FolderPickRequest request;
  request.initialFolder = documents.path().wstring();
  std::unique_ptr<QFileDialog> dialog = QtFilePicker::CreateFolderDialog(request);
  EXPECT_EQ(dialog->directory().absolutePath(), QString::fromStdString(documents.path().string()));

  request.startFolder = (documents / "Exports").wstring();
  dialog = QtFilePicker::CreateFolderDialog(request);
  EXPECT_EQ(dialog->selectedFiles(), QStringList{QString::fromStdString((documents / "Exports").string())});

  request.startFolder.clear();
  request.rootFolder = root.path().wstring();
  dialog = QtFilePicker::CreateFolderDialog(request);
  EXPECT_EQ(dialog->directory().absolutePath(), QString::fromStdString(root.path().string()));
}

TEST(QtFilePicker, FolderBrowserStartsOnTheStartFolderAndKeepsToItsRoot) {
  TempDir root, outside;
  fs::create_directories(root / "calls" / "2024");
  FolderPickRequest request;
  request.title = L"Select Directory";
  request.rootFolder = root.path().wstring();
  request.startFolder = (root / "calls").wstring();
  request.flags = 0x5D;
  std::unique_ptr<QFileDialog> dialog = QtFilePicker::CreateFolderDialog(request);
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Select Directory"));
  EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
  EXPECT_TRUE(dialog->testOption(QFileDialog::ShowDirsOnly));
  EXPECT_FALSE(dialog->testOption(QFileDialog::ReadOnly)) << "the new style offers a new-folder button";
  EXPECT_EQ(dialog->selectedFiles(), QStringList{QString::fromStdString((root / "calls").string())});

  // Shown without a modal loop: it cannot be moved or accepted outside the root.
  dialog->open();
  dialog->setDirectory(QString::fromStdString(outside.path().string()));
  emit dialog->directoryEntered(QString::fromStdString(outside.path().string()));
  EXPECT_EQ(dialog->directory().absolutePath(), QString::fromStdString(root.path().string()));
  dialog->selectFile(QString::fromStdString(outside.path().string()));
  static_cast<QDialog&>(*dialog).accept();
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(dialog->result(), 0);
  dialog->selectFile(QString::fromStdString((root / "calls" / "2024").string()));
  static_cast<QDialog&>(*dialog).accept();
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  EXPECT_EQ(dialog->selectedFiles(), QStringList{QString::fromStdString((root / "calls" / "2024").string())});

  request.flags = 0x5D | browse::kNoNewFolderButton;
  EXPECT_TRUE(QtFilePicker::CreateFolderDialog(request)->testOption(QFileDialog::ReadOnly));
  request.flags = 0x1D;
  EXPECT_TRUE(QtFilePicker::CreateFolderDialog(request)->testOption(QFileDialog::ReadOnly));
}

}  // namespace
