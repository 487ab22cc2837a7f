#pragma once
// The pickers of the program: Qt's own file dialog (the same on every desktop, so that the
// filters and the root folder behave as the owners expect).
#include <QFileDialog>
#include <QLocale>
#include <memory>

#include "app/file_picker.h"

class QtFilePicker : public IFilePicker {
 public:
  std::optional<std::wstring> PickFolder(const FolderPickRequest& request) override;
  std::optional<FilePickResult> PickFiles(const FilePickRequest& request) override;

  // The dialogs as they are run, configured but not shown.
  static std::unique_ptr<QFileDialog> CreateFolderDialog(const FolderPickRequest& request);
  static std::unique_ptr<QFileDialog> CreateFileDialog(const FilePickRequest& request);
  // What an accepted file dialog chose.
  static FilePickResult ReadFileDialog(const QFileDialog& dialog);
};

// A file's date and time as the list shows them: the locale's short form, in a pattern the toolkit
// can write.
QString ShortDateTimeFormat(const QLocale& locale = QLocale());

// Makes QtFilePicker the program's picker.
void InstallQtFilePicker();
