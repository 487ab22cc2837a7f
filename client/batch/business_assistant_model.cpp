/*
 * Shows one category of records at a time as pages of text rows, and converts reminders between
 * their stored record and an editable form. The pager picks a range of list indexes, ShowPage
 * caches the texts of that range, and the selection counts within those cached rows, so a row must
 * pass through ItemIndex before it touches a list. SetCategory empties the page, and ShowPage must
 * follow to fill it. The form functions work as a pair: ReminderFormOf turns stored values into
 * zero-based choices with -1 for none, and ApplyReminderForm turns them back.
 */
#include "batch/business_assistant_model.h"

#include <algorithm>
#include <cstring>
#include <cwchar>

#include "app/datetime.h"
#include "app/language.h"

namespace {

// Sunday comes first so that the index equals both the bit in weekdays and tm_wday.
constexpr TextId kDayNames[] = {MessageId("Sunday"),    MessageId("Monday"),   MessageId("Tuesday"),
                                MessageId("Wednesday"), MessageId("Thursday"), MessageId("Friday"),
                                MessageId("Saturday")};

// A translated printf format filled with numbers and texts, as the C library fills it.
// The catalog's "%s" is a wide text here.
template <typename... Args>
std::wstring Format(TextId id, Args... args) {
  std::wstring format;
  for (const wchar_t c : Translate(id)) {
    // In a wide printf a plain "%s" takes a narrow string, so "%s(Week %s)" becomes "%ls(Week
    // %ls)". An escaped "%%s" is left alone, because its second percent sign follows another one.
    if (c == L's' && !format.empty() && format.back() == L'%' &&
        (format.size() < 2 || format[format.size() - 2] != L'%'))
      format += L'l';
    format += c;
  }
  // There is room for 256 characters beyond the format. A result that does not fit makes swprintf
  // return a negative number, and the text comes back empty instead of cut off.
  std::wstring text(format.size() + 256, L'\0');
  const int written = std::swprintf(text.data(), text.size(), format.c_str(), args...);
  text.resize(written < 0 ? 0 : static_cast<std::size_t>(written));
  return text;
}

}  // namespace

// Service numbers return early with a narrow list, 445 pixels of columns, beside the detail area.
// The other categories share the wide placement at the end, and an unknown category gets the two
// columns of the default case.
BusinessLayout BusinessLayoutFor(int category) {
  BusinessLayout layout{};
  switch (category) {
    case BusinessManager::kServiceNumbers:
      layout.columns = {{Translate("Name"), 143}, {Translate("Phone"), 116}, {Translate("Remarks"), 186}};
      layout.detailShown = true;
      layout.previous = {452, 482, 60, 24};
      layout.next = {520, 482, 60, 24};
      layout.pageLabel = {192, 487, 215, 16};
      return layout;
    case BusinessManager::kCalendar:
      layout.columns = {
          {Translate("Title"), 140}, {Translate("Content"), 180}, {Translate("Period"), 275}, {Translate("Time"), 45}};
      break;
    default:
      layout.columns = {{Translate("Sign"), 60}, {Translate("Phone"), 350}};
      layout.spareShown = true;
      break;
  }
  layout.wideList = true;
  layout.previous = {645, 482, 60, 24};
  layout.next = {713, 482, 60, 24};
  layout.pageLabel = {350, 487, 245, 20};
  return layout;
}

// The c_str() pointers passed to Format stay good because temporaries live until the end of the
// full expression, which includes the call.
std::wstring ReminderPeriodText(const CalendarInfo& record) {
  switch (record.period) {
    case CalendarInfo::kOnce:
      return Format(MessageId("%s(%d-%02d-%02d %02d:%02d)"), Translate("One time").c_str(), int{record.year},
                    int{record.month}, int{record.day}, int{record.hour}, int{record.minute});
    case CalendarInfo::kDaily:
      return Translate("Daily");
    case CalendarInfo::kWeekly: {
      std::wstring days;
      // Weekdays 0x22 has bits 1 and 5 set and lists Monday and Friday. Bit 7 is ignored.
      for (int bit = 0; bit < 7; ++bit) {
        if (!((record.weekdays >> bit) & 1)) continue;
        if (!days.empty()) days += L", ";
        days += Translate(kDayNames[bit]);
      }
      return Format(MessageId("%s(Week %s)"), Translate("Weekly").c_str(), days.c_str());
    }
    case CalendarInfo::kMonthly:
      return Format(MessageId("%s(Day %02d)"), Translate("Monthly").c_str(), int{record.day});
    case CalendarInfo::kYearly:
      return Format(MessageId("%s(%02d-%02d)"), Translate("Yearly").c_str(), int{record.month}, int{record.day});
    default:
      return {};
  }
}

std::shared_ptr<CalendarInfo> NewReminder(std::time_t now, const std::wstring& defaultTone) {
  auto record = std::make_shared<CalendarInfo>();
  // Clears the whole record first, so the date and time stay zero if the conversion below fails.
  std::memset(static_cast<void*>(record.get()), 0, sizeof(CalendarInfo));
  // The hour is added before the conversion, so date and weekday roll over together: Saturday
  // 23:30 proposes Sunday 00:30.
  const std::time_t later = now + 3600;
  std::tm local{};
  const bool converted = localtime_r(&later, &local) != nullptr;
  if (converted) {
    record->year = static_cast<uint16_t>(local.tm_year + 1900);
    record->month = static_cast<uint8_t>(local.tm_mon + 1);
    record->day = static_cast<uint8_t>(local.tm_mday);
    record->hour = static_cast<uint8_t>(local.tm_hour);
    record->minute = static_cast<uint8_t>(local.tm_min);
  }
  record->period = CalendarInfo::kWeekly;
  // One bit for the proposed day: Wednesday, tm_wday 3, gives 0x08. Without a converted time it is
  // Saturday, 0x40.
  record->weekdays = static_cast<uint8_t>(1u << (converted ? local.tm_wday : 6));
  record->playTone = 1;
  SetAnsiField(record->tone, defaultTone);
  return record;
}

void SetServiceNumberTexts(SerTelInfo& record, const std::wstring& name, const std::wstring& number,
                           const std::wstring& remark) {
  UpdateAnsiField(record.name, name);
  UpdateAnsiField(record.number, number);
  UpdateAnsiField(record.remark, remark);
}

// An empty result means accepted. Text that still equals what was shown is not checked, so an old
// value the check would refuse does not block changes to other fields.
std::wstring EditedAnsiTextRefusal(const std::wstring& text, const std::wstring& shown) {
  return text == shown ? std::wstring() : AnsiFieldRefusal(text);
}

std::shared_ptr<SerTelInfo> MakeServiceNumber(const std::wstring& name, const std::wstring& number,
                                              const std::wstring& remark) {
  auto record = std::make_shared<SerTelInfo>();
  // Must precede the texts, which it would otherwise wipe.
  std::memset(static_cast<void*>(record.get()), 0, sizeof(SerTelInfo));
  SetServiceNumberTexts(*record, name, number, remark);
  return record;
}

BusinessAssistantModel::BusinessAssistantModel(BusinessManager& manager) : manager_(manager) {}

// False means the category was already current, and its page and selection are kept.
bool BusinessAssistantModel::SetCategory(int category) {
  if (category == category_) return false;
  category_ = category;
  rows_.clear();
  selected_ = -1;
  return true;
}

void BusinessAssistantModel::ShowPage(int action) {
  // The count is refreshed on every call, so that Navigate works with the list's present length
  // after deletions or a change of category.
  pager_.SetItemCount(static_cast<uint32_t>(Count()));
  uint32_t first = 0, end = 0;
  pager_.Navigate(first, end, action);
  first_ = first;
  rows_.clear();
  for (uint32_t i = first; i < end && i < Count(); ++i) rows_.push_back(RowTexts(i));
  selected_ = -1;
}

std::wstring BusinessAssistantModel::PageStatus() const {
  std::wstring text;
  pager_.FormatStatus(text, L"");
  return text;
}

// A row outside the cached page clears the selection.
void BusinessAssistantModel::SelectRow(int row) {
  selected_ = row >= 0 && row < static_cast<int>(rows_.size()) ? row : -1;
}

// The row must not be negative, since the cast would turn -1 into 4294967295. Callers check the
// range first.
std::size_t BusinessAssistantModel::ItemIndex(int row) { return pager_.ToItemIndex(static_cast<uint32_t>(row)); }

// Hands out the list's own record, not a copy, so changes made through the pointer reach the list.
// The index is checked again because the list may have shrunk since the page was filled.
std::shared_ptr<SerTelInfo> BusinessAssistantModel::ShownServiceNumber() {
  if (category_ != BusinessManager::kServiceNumbers || selected_ < 0) return nullptr;
  const std::size_t index = ItemIndex(selected_);
  auto& list = manager_.ServiceNumbers();
  return index < list.size() ? list[index] : nullptr;
}

// The number and order of the cells must match the columns BusinessLayoutFor gives the same
// category: three, four and two. An index past the end yields no cells.
std::vector<std::wstring> BusinessAssistantModel::RowTexts(std::size_t index) const {
  switch (category_) {
    case BusinessManager::kServiceNumbers: {
      const auto& list = manager_.ServiceNumbers();
      if (index >= list.size()) return {};
      const SerTelInfo& r = *list[index];
      return {AnsiFieldText(r.name), AnsiFieldText(r.number), AnsiFieldText(r.remark)};
    }
    case BusinessManager::kCalendar: {
      const auto& list = manager_.Calendar();
      if (index >= list.size()) return {};
      const CalendarInfo& r = *list[index];
      // Sixteen characters also hold "255:255", which appears when a reminder was stored without a
      // chosen hour and minute.
      wchar_t time[16];
      std::swprintf(time, std::size(time), L"%02d:%02d", int{r.hour}, int{r.minute});
      return {AnsiFieldText(r.title), AnsiFieldText(r.content), ReminderPeriodText(r), time};
    }
    case BusinessManager::kNumberGroups: {
      const auto& list = manager_.NumberGroups();
      if (index >= list.size()) return {};
      const GenSelTelInfo& r = *list[index];
      // The sign column has no text; name and number share the second cell.
      return {L"", r.Name() + platform::codepage::ToWide(r.Number(), platform::codepage::kAnsi)};
    }
    default:
      return {};
  }
}

std::wstring BusinessAssistantModel::DeleteQuestion(int count, const std::wstring& categoryName) {
  if (count < 1) return {};
  return Format(
      MessageId("Are you sure to delete these records?\n(Totally %d of %s)\nWARNING: This operation is undoable"),
      count, categoryName.c_str());
}

void BusinessAssistantModel::DeleteRows(std::vector<int> rows) {
  // Rows become list indexes before anything is removed, while the pager still describes the page
  // on screen.
  std::vector<std::size_t> indexes;
  for (int row : rows)
    if (row >= 0 && row < static_cast<int>(rows_.size())) indexes.push_back(ItemIndex(row));
  std::sort(indexes.begin(), indexes.end());
  // A row passed twice would otherwise remove a second, unrelated record that had moved into its
  // place.
  indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
  // Removing from the back keeps the remaining indexes right: 12, 10, 12 is reduced to 10, 12,
  // then 12 goes before 10.
  for (auto it = indexes.rbegin(); it != indexes.rend(); ++it) manager_.RemoveAt(category_, *it);
  manager_.SaveFile(category_);
  ShowPage(ListPager::kCurrent);
}

void BusinessAssistantModel::DeleteAll() {
  manager_.RemoveAll(category_);
  ShowPage(ListPager::kCurrent);
}

ReminderForm ReminderFormOf(const CalendarInfo& record, int todayYear, int todayMonth, int todayDay) {
  ReminderForm form;
  form.title = AnsiFieldText(record.title);
  form.content = AnsiFieldText(record.content);
  form.tone = AnsiFieldText(record.tone);
  // Year 0 marks a record without a date, and the form then starts from today.
  if (record.year != 0) {
    form.year = record.year;
    form.month = record.month;
    form.day = record.day;
  } else {
    form.year = todayYear;
    form.month = todayMonth;
    form.day = todayDay;
  }
  // Converts a stored value to a list choice: day 31 becomes 30, while hour 255 or month 0 becomes
  // -1, no choice.
  const auto index = [](int value, int low, int high) { return value >= low && value <= high ? value - low : -1; };
  form.hour = index(record.hour, 0, 23);
  form.minute = index(record.minute, 0, 59);
  form.monthlyDay = index(record.day, 1, 31);
  form.yearlyMonth = index(record.month, 1, 12);
  form.yearlyDay = index(record.day, 1, 31);
  // An unknown period becomes -1, which ApplyReminderForm takes as leaving the stored one alone.
  form.period = record.period <= CalendarInfo::kYearly ? record.period : -1;
  form.weekdays = record.weekdays & 0x7F;
  form.playTone = record.playTone != 0;
  form.deleteAfter = record.deleteAfter != 0;
  return form;
}

// Returns the number of days to offer and the choice adjusted to it. In a month of 28 days index
// 30 becomes 27, and -1 stays -1. A month index out of range counts as January.
std::pair<int, int> YearlyDayList(int year, int monthIndex, int dayIndex) {
  const int month = monthIndex >= 0 && monthIndex < 12 ? monthIndex + 1 : 1;
  const int days = std::max(DaysInMonth(year, month), 28);
  return {days, std::min(dayIndex, days - 1)};
}

// Every check comes before the first write, so a refused form leaves the record unchanged. The
// refusal pointer may be null when the caller needs no reason.
bool ApplyReminderForm(const ReminderForm& form, CalendarInfo& record, ReminderRefusal* refusal) {
  const auto refuse = [refusal](ReminderRefusal::Field field, std::wstring message) {
    if (refusal) *refusal = {field, std::move(message)};
    return false;
  };
  if (form.title.empty()) return refuse(ReminderRefusal::kTitle, Translate("Title required"));
  // Never stored as "?": a changed text must be one the code page of the file holds.
  const std::pair<ReminderRefusal::Field, std::wstring> checks[] = {
      {ReminderRefusal::kTitle, EditedAnsiTextRefusal(form.title, AnsiFieldText(record.title))},
      {ReminderRefusal::kContent, EditedAnsiTextRefusal(form.content, AnsiFieldText(record.content))},
      {ReminderRefusal::kTone, EditedAnsiTextRefusal(form.tone, AnsiFieldText(record.tone))}};
  // The first failing field in title, content, tone order is the one reported.
  for (const auto& [field, message] : checks)
    if (!message.empty()) return refuse(field, message);
  // A missing hour or minute is stored as 255, outside the valid range, so that ReminderFormOf
  // reads it back as no choice. Missing days and months use 0 instead, because their stored values
  // start at 1.
  const auto byte = [](int index) { return static_cast<uint8_t>(index < 0 ? 255 : index); };
  const auto day = [](int index) { return static_cast<uint8_t>(index < 0 ? 0 : index + 1); };
  if (form.period >= 0) record.period = static_cast<uint8_t>(form.period);
  // Cleared first so that a reminder changed from weekly to another period keeps no weekdays.
  record.weekdays = 0;
  record.hour = byte(form.hour);
  record.minute = byte(form.minute);
  // The plain date is written for every period. The monthly and yearly cases below overwrite parts
  // of it and must therefore come later.
  record.year = static_cast<uint16_t>(form.year);
  record.month = static_cast<uint8_t>(form.month);
  record.day = static_cast<uint8_t>(form.day);
  record.deleteAfter = form.deleteAfter ? 1 : 0;
  record.playTone = form.playTone ? 1 : 0;
  // An edited reminder no longer counts as fired.
  record.fired = 0;
  // These tests read the record's period, not the form's, so they also hold when the form left the
  // period unchosen.
  if (record.period == CalendarInfo::kWeekly) record.weekdays = form.weekdays & 0x7F;
  if (record.period == CalendarInfo::kMonthly) record.day = day(form.monthlyDay);
  if (record.period == CalendarInfo::kYearly) {
    record.month = day(form.yearlyMonth);
    record.day = day(form.yearlyDay);
  }
  UpdateAnsiField(record.title, form.title);
  UpdateAnsiField(record.content, form.content);
  UpdateAnsiField(record.tone, form.tone);
  return true;
}
