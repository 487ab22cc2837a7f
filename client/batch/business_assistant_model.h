#pragma once
// The rules of the business assistant's window and its two editors, without a window: the
// categories, the columns and places per category, the rows' texts, paging, the detail pane's
// service number, new, delete and delete all over BusinessManager, and the reminder editor's
// form. The window and the dialogs are thin views over these.
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/language.h"
#include "batch/business_manager.h"
#include "ui/layout/list_pager.h"

namespace busid {
inline constexpr int kTree = 1373, kList = 1281, kNumbers = 1292, kRemark = 1258, kNameLabel = 1355, kPageLabel = 1315;
inline constexpr int kNew = 1040, kEdit = 1009, kSpare = 1023, kDelete = 1008, kDeleteAll = 1007, kPrevious = 1012,
                     kNext = 1011;
inline constexpr int kBrowser = 8201;
}  // namespace busid

// The tree's categories: rows 0 and 1 are shown; the tree's image is 19 plus the row.
inline constexpr TextId kBusinessCategoryNames[] = {MessageId("Service Numbers"), MessageId("Calender"),
                                                    MessageId("Batch Dial"),      MessageId("Recommendations"),
                                                    MessageId("Purchases"),       MessageId("Life")};
inline constexpr int kBusinessShownCategories = 2;

struct BusinessRect {
  int x, y, width, height;
};
struct BusinessColumn {
  std::wstring title;
  int width;
};
// How the view is laid out for a category.
struct BusinessLayout {
  std::vector<BusinessColumn> columns;
  bool wideList;     // the list spans the detail pane
  bool detailShown;  // number list, name label, remark box
  bool spareShown;   // button 1023
  BusinessRect previous, next, pageLabel;
};
BusinessLayout BusinessLayoutFor(int category);

// "One time(...)", "Daily", "Weekly(Week Monday, Wednesday)", "Monthly(Day 05)", "Yearly(03-05)".
std::wstring ReminderPeriodText(const CalendarInfo& record);
// A zeroed reminder an hour after now (local time): weekly on that weekday (Saturday when the time
// cannot be converted), tone on with the default tone.
std::shared_ptr<CalendarInfo> NewReminder(std::time_t now, const std::wstring& defaultTone);
// A zeroed service number with its texts cut to their fields.
std::shared_ptr<SerTelInfo> MakeServiceNumber(const std::wstring& name, const std::wstring& number,
                                              const std::wstring& remark);
// A text left as the record shows it keeps its bytes.
void SetServiceNumberTexts(SerTelInfo& record, const std::wstring& name, const std::wstring& number,
                           const std::wstring& remark);
// Why a text an editor shows cannot be kept in its field: changed from what the editor was given
// (shown) into one the ANSI code page cannot hold. Empty when it can be kept.
std::wstring EditedAnsiTextRefusal(const std::wstring& text, const std::wstring& shown);

class BusinessAssistantModel {
 public:
  explicit BusinessAssistantModel(BusinessManager& manager);

  int category() const { return category_; }
  // False when it is the current one already. The rows are cleared; the first page follows.
  bool SetCategory(int category);
  // Fills the page's rows (ListPager actions); the selection becomes -1.
  void ShowPage(int action);
  const std::vector<std::vector<std::wstring>>& rows() const { return rows_; }
  // "%d items, Page %d/%d", translated.
  std::wstring PageStatus() const;
  bool HasPages() const { return pager_.pageCount() > 1; }
  ListPager& pager() { return pager_; }

  int selectedRow() const { return selected_; }
  void SelectRow(int row);
  // The record index of a row of the page.
  std::size_t ItemIndex(int row);
  // The service number the detail pane shows (the selected row's), or null.
  std::shared_ptr<SerTelInfo> ShownServiceNumber();
  std::vector<std::wstring> RowTexts(std::size_t index) const;

  // The confirmation of a delete: empty for a count below 1.
  static std::wstring DeleteQuestion(int count, const std::wstring& categoryName);
  // Removes the records of the rows (last first), saves the category's file and shows the page.
  void DeleteRows(std::vector<int> rows);
  // Removes every record of the category and shows the page; the file waits for the next save.
  void DeleteAll();
  std::size_t Count() const { return manager_.Count(category_); }
  BusinessManager& manager() { return manager_; }

 private:
  BusinessManager& manager_;
  int category_ = -1;
  ListPager pager_;
  std::vector<std::vector<std::wstring>> rows_;
  uint32_t first_ = 0;
  int selected_ = -1;
};

// The reminder editor's controls as values. Combo boxes hold indexes (-1: none).
struct ReminderForm {
  std::wstring title, content, tone;
  int year = 0, month = 1, day = 1;  // the date picker
  int hour = -1, minute = -1;
  int monthlyDay = -1, yearlyMonth = -1, yearlyDay = -1;
  int period = -1;  // the checked radio button: 0 once .. 4 yearly
  uint8_t weekdays = 0;
  bool playTone = false, deleteAfter = false;
};
// The form of a record; the date picker shows today when the record's year is 0.
ReminderForm ReminderFormOf(const CalendarInfo& record, int todayYear, int todayMonth, int todayDay);
// The yearly day list for the picker's year and the month chosen (January when none): how many
// days, and the index to select (the day kept, or the month's last day).
std::pair<int, int> YearlyDayList(int year, int monthIndex, int dayIndex);
// Why a form was not written: the text to correct and the message.
struct ReminderRefusal {
  enum Field { kTitle, kContent, kTone } field = kTitle;
  std::wstring message;
};
// Writes the form into the record; false, the record unchanged, when the title is empty or a text
// changed from the record's into one the ANSI code page cannot hold (refusal says which and why).
// Texts left as the record shows them keep their bytes.
bool ApplyReminderForm(const ReminderForm& form, CalendarInfo& record, ReminderRefusal* refusal = nullptr);
