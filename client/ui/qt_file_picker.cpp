#include "ui/qt_file_picker.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QListView>
#include <QLocale>
#include <QScrollBar>
#include <QSplitter>
#include <QTreeView>
#include <QUrl>
#include <QWidget>

#include "app/main_dialog.h"

namespace {

QString ToQ(const std::wstring& text) { return QString::fromStdWString(text); }

// The real path of a folder or file, symbolic links resolved where they exist.
QString RealPath(const QString& path) {
  QString canonical = QFileInfo(path).canonicalFilePath();
  return canonical.isEmpty() ? QDir::cleanPath(QFileInfo(path).absoluteFilePath()) : canonical;
}

bool Inside(const QString& path, const QString& root) {
  if (root.isEmpty()) return true;
  QString real = RealPath(path);
  if (root == QLatin1String("/")) return real.startsWith(QLatin1Char('/'));
  return real == root || real.startsWith(root + QLatin1Char('/'));
}

// A folder browser that cannot leave its root folder: entering a folder outside it goes back to
// the root, and a choice outside it is not accepted.
class FolderDialog : public QFileDialog {
 public:
  FolderDialog(QWidget* parent, const QString& root) : QFileDialog(parent), root_(root) {
    if (root_.isEmpty()) return;
    connect(this, &QFileDialog::directoryEntered, this, [this](const QString& folder) {
      if (!Inside(folder, root_)) setDirectory(root_);
    });
  }

  void accept() override {
    if (!root_.isEmpty()) {
      for (const QString& chosen : selectedFiles()) {
        if (!Inside(chosen, root_)) {
          setDirectory(root_);
          return;
        }
      }
    }
    QFileDialog::accept();
  }

 private:
  QString root_;
};

}  // namespace

// The toolkit takes the day-period letter B of some locales' patterns (zh_TW: "yyyy/M/d Bh:mm") for
// a literal B: the morning/afternoon marker, which it knows, stands in its place.
QString ShortDateTimeFormat(const QLocale& locale) {
  QString format = locale.dateTimeFormat(QLocale::ShortFormat);
  bool quoted = false;
  for (qsizetype i = 0; i < format.size(); ++i) {
    if (format[i] == QLatin1Char('\'')) {
      quoted = !quoted;
    } else if (!quoted && format[i] == QLatin1Char('B')) {
      format.replace(i, 1, QStringLiteral("AP"));
      ++i;
    }
  }
  return format;
}

namespace {

// The toolkit writes a file's size and date in the desktop's locale, whatever language the
// program speaks: the list shows them in the program's (the default locale, which the program's
// language sets), so that a Chinese dialog does not say "13 bytes" on an English desktop.
class LanguageColumns : public QIdentityProxyModel {
 public:
  using QIdentityProxyModel::QIdentityProxyModel;

  QVariant data(const QModelIndex& index, int role) const override {
    if (role == Qt::DisplayRole && (index.column() == kSizeColumn || index.column() == kDateColumn))
      if (auto* files = qobject_cast<QFileSystemModel*>(sourceModel())) {
        const QModelIndex source = mapToSource(index);
        if (index.column() == kDateColumn)
          return QLocale().toString(files->lastModified(source), ShortDateTimeFormat());
        return files->isDir(source) ? QString() : QLocale().formattedDataSize(files->size(source));
      }
    return QIdentityProxyModel::data(index, role);
  }

 private:
  static constexpr int kSizeColumn = 1;
  static constexpr int kDateColumn = 3;
};

// Before the columns are fitted: a new model gives the list's header new sections.
void ShowColumnsInTheLanguage(QFileDialog& dialog) { dialog.setProxyModel(new LanguageColumns(&dialog)); }

// The list's size, kind and date columns as wide as what they show (a date in the language's
// form is longer than the toolkit's fixed width allows); the names take the rest.
void FitDetailColumns(QFileDialog& dialog) {
  auto* list = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
  if (!list) return;
  QHeaderView* header = list->header();
  header->setStretchLastSection(false);
  for (int column = 0; column < header->count(); ++column)
    header->setSectionResizeMode(column, column == 0 ? QHeaderView::Stretch : QHeaderView::ResizeToContents);
}

// The toolkit keeps the width of the places pane from the last file dialog, which may have shown
// them in a language of shorter names: as the dialog shows, the pane is widened to its longest
// place.
class SidebarFitter : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show)
      if (auto* dialog = qobject_cast<QFileDialog*>(watched)) Fit(*dialog);
    return false;
  }

 private:
  static void Fit(QFileDialog& dialog) {
    auto* sidebar = dialog.findChild<QListView*>(QStringLiteral("sidebar"));
    auto* splitter = dialog.findChild<QSplitter*>(QStringLiteral("splitter"));
    if (!sidebar || !splitter || splitter->indexOf(sidebar) != 0) return;
    QList<int> sizes = splitter->sizes();
    if (sizes.size() < 2) return;
    int need = sidebar->sizeHintForColumn(0) + 2 * sidebar->frameWidth() + 2 * sidebar->spacing();
    if (sidebar->verticalScrollBar()->isVisible()) need += sidebar->verticalScrollBar()->width();
    const int grow = need - sizes[0];
    // The files keep at least the pane's room.
    if (grow <= 0 || sizes[1] - grow < need) return;
    sizes[0] += grow;
    sizes[1] -= grow;
    splitter->setSizes(sizes);
  }
};

void FitSidebar(QFileDialog& dialog) { dialog.installEventFilter(new SidebarFitter(&dialog)); }

}  // namespace

std::unique_ptr<QFileDialog> QtFilePicker::CreateFolderDialog(const FolderPickRequest& request) {
  QString root = request.rootFolder.empty() ? QString() : RealPath(ToQ(request.rootFolder));
  auto dialog = std::make_unique<FolderDialog>(static_cast<QWidget*>(request.parent), root);
  dialog->setSizeGripEnabled(false);
  ShowColumnsInTheLanguage(*dialog);
  FitDetailColumns(*dialog);
  FitSidebar(*dialog);
  dialog->setWindowTitle(ToQ(request.title));
  dialog->setFileMode(QFileDialog::Directory);
  dialog->setOption(QFileDialog::DontUseNativeDialog);
  dialog->setOption(QFileDialog::ShowDirsOnly);
  // The new-folder button belongs to the new dialog style only.
  bool newFolder = (request.flags & browse::kNewDialogStyle) && !(request.flags & browse::kNoNewFolderButton);
  dialog->setOption(QFileDialog::ReadOnly, !newFolder);
  if (!root.isEmpty()) {
    dialog->setSidebarUrls({QUrl::fromLocalFile(root)});
    dialog->setDirectory(root);
  }
  if (!request.startFolder.empty()) {
    QString start = QDir::cleanPath(ToQ(request.startFolder));
    QString parent = QFileInfo(start).absolutePath();
    if (QFileInfo(start).isDir() && Inside(start, root)) {
      // Pre-selected: shown inside its own folder, or opened when that folder is out of reach.
      if (start != QLatin1String("/") && Inside(parent, root) && RealPath(start) != root) {
        dialog->setDirectory(parent);
        dialog->selectFile(start);
      } else {
        dialog->setDirectory(start);
      }
    }
  } else if (!request.initialFolder.empty()) {
    const QString initial = QDir::cleanPath(ToQ(request.initialFolder));
    if (QFileInfo(initial).isDir() && Inside(initial, root)) dialog->setDirectory(initial);
  }
  return dialog;
}

std::unique_ptr<QFileDialog> QtFilePicker::CreateFileDialog(const FilePickRequest& request) {
  // No owner is given: the dialog stands over the program's window active as it opens (a modal
  // box first), as the desktop keeps a dialog above its owner and centres it there.
  QWidget* owner = QApplication::activeModalWidget();
  if (!owner) owner = QApplication::activeWindow();
  if (!owner) owner = dynamic_cast<QWidget*>(MainDialogInstance());
  if (owner && !owner->isVisible()) owner = nullptr;
  auto dialog = std::make_unique<QFileDialog>(owner);
  // Its corner grip would lie over the Cancel button; the window's frame resizes it.
  dialog->setSizeGripEnabled(false);
  ShowColumnsInTheLanguage(*dialog);
  FitDetailColumns(*dialog);
  FitSidebar(*dialog);
  if (!request.title.empty()) dialog->setWindowTitle(ToQ(request.title));
  dialog->setOption(QFileDialog::DontUseNativeDialog);
  // Only the descriptions are shown, as the owners wrote them.
  dialog->setOption(QFileDialog::HideNameFilterDetails);
  if (request.open) {
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    if (request.flags & ofn::kAllowMultiSelect)
      dialog->setFileMode(QFileDialog::ExistingFiles);
    else
      dialog->setFileMode((request.flags & ofn::kFileMustExist) ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  } else {
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setOption(QFileDialog::DontConfirmOverwrite, !(request.flags & ofn::kOverwritePrompt));
  }
  if (!request.defaultExtension.empty()) dialog->setDefaultSuffix(ToQ(request.defaultExtension));
  QStringList filters;
  for (const std::wstring& filter : request.nameFilters) filters << ToQ(filter);
  if (!filters.isEmpty()) {
    dialog->setNameFilters(filters);
    int index = request.filterIndex >= 1 && request.filterIndex <= filters.size() ? request.filterIndex - 1 : 0;
    dialog->selectNameFilter(filters[index]);
  }
  if (!request.initialFolder.empty()) dialog->setDirectory(ToQ(request.initialFolder));
  if (!request.fileName.empty()) dialog->selectFile(ToQ(request.fileName));
  return dialog;
}

FilePickResult QtFilePicker::ReadFileDialog(const QFileDialog& dialog) {
  FilePickResult result;
  for (const QString& path : dialog.selectedFiles()) result.paths.push_back(path.toStdWString());
  // With the details hidden the dialog names its filter by the description alone.
  const QString selected = dialog.selectedNameFilter();
  const QStringList filters = dialog.nameFilters();
  result.filterIndex = 1;
  for (int i = 0; i < filters.size(); ++i) {
    const QString& filter = filters[i];
    int details = filter.endsWith(QLatin1Char(')')) ? filter.lastIndexOf(QLatin1Char('(')) : -1;
    if (filter == selected || (details > 0 && filter.left(details).trimmed() == selected)) {
      result.filterIndex = i + 1;
      break;
    }
  }
  return result;
}

std::optional<std::wstring> QtFilePicker::PickFolder(const FolderPickRequest& request) {
  std::unique_ptr<QFileDialog> dialog = CreateFolderDialog(request);
  if (dialog->exec() != QDialog::Accepted) return std::nullopt;
  QStringList chosen = dialog->selectedFiles();
  if (chosen.isEmpty()) return std::nullopt;
  return chosen.front().toStdWString();
}

std::optional<FilePickResult> QtFilePicker::PickFiles(const FilePickRequest& request) {
  std::unique_ptr<QFileDialog> dialog = CreateFileDialog(request);
  if (dialog->exec() != QDialog::Accepted) return std::nullopt;
  return ReadFileDialog(*dialog);
}

void InstallQtFilePicker() { SetFilePicker(std::make_shared<QtFilePicker>()); }
