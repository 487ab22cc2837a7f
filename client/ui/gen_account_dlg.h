#pragma once
// The search and period bar that the record views embed: a period, an optional record type, a
// search field and a keyword, a search button and a statistics label. It keeps no records: it
// tells its parent that the user wants a search (AccountMessage), and the parent reads the
// criteria through the getters and filters its own list.
#include <QDateTime>
#include <functional>
#include <string>
#include <vector>

#include "app/datetime.h"
// skinned_dialog.h needs the button and combo box complete.
#include "ui/skinned_button.h"
#include "ui/skinned_combo.h"
#include "ui/skinned_dialog.h"

class CLabel;
class QDateTimeEdit;
class QLabel;
class QLineEdit;

class CGenAccountDlg : public SkinnedDialog {
  Q_OBJECT

 public:
  static constexpr int kTemplateId = 3068;
  // The message the bar sends its parent, and its codes.
  static constexpr int kMessageId = 3208;
  static constexpr int kSearchRequested = 0;
  static constexpr int kTypeChanged = 1;
  static constexpr int kSearchFieldChanged = 2;

  // parent is not used: the owner fills the lists and indexes, then creates the bar as a child
  // (CreateModeless).
  explicit CGenAccountDlg(QWidget* parent = nullptr);
  ~CGenAccountDlg() override;

  // Set before creation. An empty type list hides the type row; the first search-field name is
  // never shown, "All" takes its place.
  std::vector<std::wstring> typeNames;
  std::vector<std::wstring> searchFieldNames;
  int typeSelection = 0;
  int searchFieldSelection = 0;
  bool verticalLayout = false;

  // Keeps the first 200 characters and shows them at once.
  void SetKeyword(const std::wstring& text);
  void SetSearchFieldSelection(int index);
  int GetSearchFieldSelection() const;  // 0 = "All"
  int GetTypeSelection() const;
  // As last read from the edit.
  const std::wstring& GetKeyword() const { return keyword_; }
  // Day numbers since 2000 of the from and to dates; always succeeds.
  void GetPeriod(int& from, int& to);
  SkinnedComboBox* GetTypeCombo() const { return typeCombo_; }
  SkinnedComboBox* GetSearchFieldCombo() const { return searchFieldCombo_; }
  // Its text is the owner's to set.
  CLabel* GetStatisticsLabel() const { return statistics_; }

  QLineEdit* KeywordEdit() const { return keywordEdit_; }
  QDateTimeEdit* FromDateEdit() const { return fromDate_; }
  QDateTimeEdit* ToDateEdit() const { return toDate_; }

  // Where "today" of the default period comes from; the local clock unless replaced (before
  // creation).
  void SetTodaySource(std::function<DateTimeInfo()> today) { today_ = std::move(today); }

  // Reads every field from the controls (true) or shows the keyword (false).
  void UpdateData(bool save) override;

 signals:
  // The bar's message to its parent: code 0 search requested (combo null), 1 type changed (the
  // type combo box), 2 search field changed (the search-field combo box). Delivered after the
  // bar's own handling has finished, as a posted message is.
  void AccountMessage(int code, SkinnedComboBox* combo);

 protected:
  void OnInitDialog() override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void LayOut();
  void OnSearch();
  void OnTypeChanged();
  void OnSearchFieldChanged();
  void Post(int code, SkinnedComboBox* combo);

  SkinnedComboBox* typeCombo_;
  SkinnedComboBox* searchFieldCombo_;
  QDateTimeEdit* fromDate_;
  QDateTimeEdit* toDate_;
  QLineEdit* keywordEdit_;
  SkinnedButton* searchButton_;
  CLabel* statistics_;
  std::wstring keyword_;
  QDateTime fromValue_;
  QDateTime toValue_;
  std::function<DateTimeInfo()> today_;
  bool statisticsReady_ = false;
};
