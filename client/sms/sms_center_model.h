#pragma once
// The SMS centre's rules without widgets: the five folders, one page of rows, the selected
// message's parties, deleting (to the trash or for good), restoring, searching and the export
// file. Messages are held by id, so a message deleted meanwhile is dropped at the next refresh.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/feature_links.h"
#include "app/language.h"
#include "sms/recipient_list.h"
#include "sms/sms_info.h"
#include "ui/layout/list_pager.h"

class SmsManager;

// Folder keys as the tree stores them.
inline constexpr int kSmsFolderSent = 0;
inline constexpr int kSmsFolderDraft = 1;
inline constexpr int kSmsFolderInbox = 3;
inline constexpr int kSmsFolderStatistics = 4;

struct SmsFolder {
  TextId name;
  int key;
  int image;
};
// In tree order.
inline constexpr SmsFolder kSmsFolders[5] = {{MessageId("Inbox"), kSmsFolderInbox, 15},
                                             {MessageId("Sent"), kSmsFolderSent, 16},
                                             {MessageId("Draft"), kSmsFolderDraft, 17},
                                             {MessageId("Trash"), kSmsFolderTrash, 1},
                                             {MessageId("Statistics"), kSmsFolderStatistics, 10}};
const SmsFolder* FindSmsFolder(int key);

// The toolbar's commands.
namespace smscmd {
inline constexpr int kNew = 1099, kReply = 1106, kForward = 1107, kEdit = 1095, kRecover = 1104, kUsage = 1097,
                     kExport = 1096, kDelete = 1094, kDeleteAll = 1092;
inline constexpr int kPrevPage = 1103, kNextPage = 1101;
inline constexpr int kPartyDial = 2896, kPartySend = 2897, kPartyNewCard = 2898;
inline constexpr int kCopy = 2816, kPickNumber = 2817, kMenuReply = 2818, kMenuForward = 2819, kMenuEdit = 2820,
                     kMenuRecover = 2821, kMenuDelete = 2822;
}  // namespace smscmd

struct SmsToolButton {
  int command;
  const wchar_t* skinKey;
};
inline constexpr SmsToolButton kSmsToolButtons[9] = {
    {smscmd::kNew, L"ToolBar.NewSMS"},       {smscmd::kReply, L"ToolBar.WriteBackSMS"},
    {smscmd::kForward, L"ToolBar.ForwardSMS"}, {smscmd::kEdit, L"ToolBar.Edit"},
    {smscmd::kRecover, L"ToolBar.Recover"},  {smscmd::kUsage, L"ToolBar.FeeSMS"},
    {smscmd::kExport, L"ToolBar.ExportSMS"}, {smscmd::kDelete, L"ToolBar.Delete"},
    {smscmd::kDeleteAll, L"ToolBar.DeleteAll"}};
// Whether a toolbar command is enabled in the folder.
bool SmsToolEnabled(int command, int folderKey);
// Whether a context-menu command is enabled in the folder (the others always are).
bool SmsMenuEnabled(int command, int folderKey);

// The status image of a row.
int SmsRowImage(const SmsInfo& info);
// "24-05-06 12:34" for 2024-05-06 12:34:56.
std::wstring SmsRowTime(const DateTimeInfo& time);
// "2024-05-06 12:34:56".
std::wstring SmsFullTime(const DateTimeInfo& time);

// The parties of a message text: "," and ":" count as ";"; at most four entries, and only while
// more than two characters remain.
std::vector<std::wstring> SplitSmsParties(const std::wstring& text);
// The number of a party entry: after its last "(" without the closing ")", else the entry.
std::wstring SmsPartyNumber(const std::wstring& entry);
// The receiver "Send SMS..." gives a party number: none for an internal extension (at most
// insideLength characters); the local area code in front of a number that does not start with
// "0" and has at most 8 characters.
std::optional<std::wstring> SmsSendReceiver(const std::wstring& number, uint32_t insideLength,
                                            const std::wstring& areaCode);

// The export's text field: CR LF made LF, quotes doubled, quoted when it holds ",", a quote or
// a line feed.
std::wstring SmsCsvField(const std::wstring& text);
// UTF-16LE without a byte-order mark.
std::string SmsExportBytes(const std::wstring& text);

// The composer as the centre starts it: ProgramSmsComposerOpener (app/feature_links.h), empty
// until a composer exists (its callers keep their commands disabled).

struct SmsCenterEnvironment {
  SmsManager* store = nullptr;
  // Cancels the server entries of a scheduled message (by its local id).
  std::function<void(uint32_t localId)> cancelSchedule;
  const ISmsCardDirectory* cards = nullptr;
  TrunkZeroDropper dropper;
  // The account in use, shown as the sender of a message without one.
  std::wstring account;
};

class SmsCenterModel {
 public:
  struct Row {
    uint32_t id = 0;
    std::wstring party;
    std::wstring content;
    std::wstring time;
    int image = 0;
  };
  struct Party {
    std::wstring text;  // formatted
    std::wstring number;
    std::optional<SmsCard> card;
  };
  struct Details {
    bool incoming = false;
    std::vector<Party> parties;  // at most four
    std::wstring sender;
    std::wstring time;
    std::wstring text;
  };

  explicit SmsCenterModel(SmsCenterEnvironment environment);

  // Makes the folder current and shows its first page.
  void SelectFolder(int key);
  // Reloads the current list when key is the current folder.
  void RefreshFolder(int key);
  // A ListPager action; selects the first row.
  void ShowPage(int action);
  bool PreviousPage();
  bool NextPage();
  // Selects a row of the page: an unread incoming message becomes read.
  void SelectRow(int row);

  int folder() const { return folder_; }
  const std::vector<Row>& rows() const { return rows_; }
  int selectedRow() const { return selected_; }
  SmsInfo* SelectedMessage() const;
  SmsInfo* MessageOfRow(int row) const;
  const ListPager& pager() const { return pager_; }
  std::wstring PageStatus() const;
  size_t listSize() const { return list_.size(); }
  Details DetailsOf(const SmsInfo* message) const;

  // Delete is for good in the Trash or with Shift held.
  bool DeletesForGood(bool shift) const { return folder_ == kSmsFolderTrash || shift; }
  std::wstring DeleteQuestion(size_t count, bool shift) const;
  // rows ascending; saves the store and shows the current page.
  void DeleteRows(const std::vector<int>& rows, bool shift);
  void DeleteAll(bool shift);
  // With the tree focused the whole list leaves the trash, else the rows.
  void Restore(const std::vector<int>& rows, bool treeFocused);

  // Runs the store's search and selects Statistics.
  void Search(int kindFilter, int firstDay, int lastDay, int field, const std::wstring& keyword);
  const std::vector<uint32_t>& searchResults() const { return results_; }

  std::wstring FolderCaption() const;
  std::wstring DefaultExportName() const;
  // Writes the current list under a temporary name, renamed when complete; the number of
  // messages written, or -1 when the file could not be written.
  int Export(const std::filesystem::path& path) const;
  // The clipboard text of the rows' messages and how many were read.
  std::wstring CopyText(const std::vector<int>& rows, int& copied) const;

  // The composer mode of a toolbar command for the selected message; nullopt when it does not
  // apply.
  std::optional<int> ComposerMode(int command) const;
  // The command a double click runs in the current folder.
  int DoubleClickCommand() const;
  // After the composer ended: the folder to select, or nullopt.
  static std::optional<int> FolderAfterComposer(int result);

 private:
  std::vector<uint32_t> Load(int key) const;
  std::wstring Format(const std::wstring& text, std::optional<SmsCard>* card = nullptr) const;
  void TrashOrDelete(SmsInfo* message, bool forGood);

  SmsCenterEnvironment env_;
  int folder_ = kSmsFolderInbox;
  std::vector<uint32_t> list_;
  std::vector<uint32_t> results_;
  ListPager pager_;
  std::vector<Row> rows_;
  int selected_ = -1;
};
