/*
 * Builds the notices shown when data could not be saved. Both texts pass their translated format
 * through WithNames, which has SavedDataName turn each internal name into the user's wording and
 * puts the list in place of %1%. The text for the exit then fills in the folder as well.
 */
#include "app/save_failures.h"

#include <utility>

#include "app/language.h"
#include "app/text.h"

namespace {

// `name` is compared exactly, including case, with the name handed to SavedDataName.
struct KnownData {
  const wchar_t* name;
  TextId messageId;
};

// The sections of the store, then the data saved beside them.
constexpr KnownData kKnownData[] = {
    {L"CallRegister", MessageId("Call log")},
    {L"Recording", MessageId("Recordings list")},
    {L"Settings", MessageId("Program settings")},
    {L"CardsInfo", MessageId("Contacts")},
    {L"CardClass", MessageId("Contact categories")},
    {L"BatchDialTask", MessageId("Batch-dial tasks")},
    {L"ShortMsg", MessageId("SMS messages")},
    {L"SerTel", MessageId("Service Numbers")},
    {L"Cals", MessageId("Reminders")},
    {L"BatchDials", MessageId("Number groups")},
};

// Each name gets its own line, indented by two spaces: Settings and Cals give "  Program settings"
// and "  Reminders" in untranslated form.
std::wstring WithNames(const std::wstring& format, const std::vector<std::wstring>& names) {
  std::wstring list;
  for (const std::wstring& name : names) {
    if (!list.empty()) list += L"\n";
    list += L"  " + SavedDataName(name);
  }
  std::wstring text = format;
  const size_t at = text.find(L"%1%");
  // A translated format that lacks the placeholder must not hide which data failed, so the list
  // then goes in front of the text.
  if (at == std::wstring::npos) return list + L"\n" + text;
  return text.replace(at, 3, list);
}

}  // namespace

std::wstring SavedDataName(const std::wstring& name) {
  for (const KnownData& data : kKnownData)
    if (name == data.name) return Translate(data.messageId);
  return name;
}

std::wstring SaveFailedText(const std::vector<std::wstring>& names) {
  return WithNames(Translate("Could not save:\n%1%\nThe disk may be full or read-only. The program keeps these "
                             "data and tries again at the next save."),
                   names);
}

std::wstring SaveFailedAtExitText(const std::vector<std::wstring>& names, const std::wstring& folder) {
  // The names are the program's own: none holds the folder's placeholder.
  return ReplaceEvery(WithNames(Translate("Could not save:\n%1%\nThe disk may be full or read-only. Free some space "
                                          "on it or make the data folder writable:\n  %2%\nThen choose Yes to try "
                                          "again. If you choose No, these changes are lost."),
                                names),
                      L"%2%", folder);
}

std::wstring SaveFailedCaption() { return Translate("Data not saved"); }
