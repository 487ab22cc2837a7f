#pragma once
// The exchange of cards with CSV files, as the contacts window runs it: the import of any CSV file
// through a column mapping (a card backup brings its categories with it), and the export of the
// cards a view lists as a card backup or in the column layout of an address book. Every outcome is
// shown to the user in a message box. GUI thread only.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/message_box.h"
#include "contacts/card_column_mapping.h"
#include "contacts/card_info.h"
#include "contacts/csv_stream.h"

class CardManager;
class CardClassManager;
class CPhoneNumberAX;

// The record that starts the category section of a card backup.
inline constexpr wchar_t kCardBackupClassMarker[] = L"****====QVFORMATCLASSDATA====****";

// Export layouts: the card backup and the two address books' column names.
inline constexpr int kExportCardBackup = 0;
inline constexpr int kExportOutlook = 8;
inline constexpr int kExportAddressBook = 9;

// Duplicate answers during one import: ask each time, skip the rest, import the rest unchecked.
inline constexpr int kDuplicatesAsk = 0;
inline constexpr int kDuplicatesSkipAll = 1;
inline constexpr int kDuplicatesImportAll = 2;

// What the import and export use of the program. Null members mean the program's own.
struct CardTransferContext {
  CardManager* cards = nullptr;
  CardClassManager* classes = nullptr;
  const CPhoneNumberAX* numbers = nullptr;
  ICardMappingPrompt* mapping = nullptr;  // the import cannot go on without one
  PromptParent parent = nullptr;          // owner of the message boxes
  std::optional<uint16_t> languageId;     // whose captions a backup carries; null: the interface's
  // Opens a file to read; null: OpenCsvReader.
  std::function<std::unique_ptr<Csv::IStreamInterface>(const std::filesystem::path&)> openReader;
  // The stream an export writes through into the new file that then replaces the chosen one
  // (given the new file's own stream); null: that stream itself.
  std::function<std::shared_ptr<std::ostream>(std::ostream& file)> openOutput;
};

// The main dialog's modal-child slot: while the import or export runs a modal dialog (the file
// dialog, the column-mapping prompt) the slot is called with it, and with nullptr once it closed.
using ModalChildSlot = std::function<void(void* dialog)>;
void SetCardTransferModalChildSlot(ModalChildSlot slot);

// Asks for a CSV file to open or to save as ("csv", hiding read-only, prompting before an
// overwrite). Empty when cancelled.
std::wstring AskCsvFilePath(bool open, const std::wstring& defaultName);

// Removes the leading white space (of the process locale) of every field; trailing stays.
void TrimFieldsLeft(std::vector<std::wstring>& record);

// One entry per header column: true when the column is empty in every data record (after
// TrimFieldsLeft); every entry false for a backup. Leaves the reader at its end.
void FindEmptyColumns(bool backup, Csv::IStreamInterface& reader, std::vector<bool>& columns);
// The data records of a file: cards, and the category records of a backup's category section.
struct DataRecordCounts {
  std::size_t cards = 0;
  std::size_t categories = 0;
};
// The same walk, which also counts the data records: it stops once either count is more than
// maxRecords. A record the reader refused counts as a card and holds nothing.
DataRecordCounts ScanDataRecords(bool backup, Csv::IStreamInterface& reader, std::vector<bool>& columns,
                                 std::size_t maxRecords);

// A decimal 32-bit number: an optional sign and digits, nothing else, in range.
std::optional<int32_t> ParseCsvInt32(const std::wstring& text);

// Imports a CSV file into the stores; with no path it asks for one. currentClass is the window's
// current category. The category the window shows next when cards were imported, else nothing.
std::optional<int32_t> ImportCardsFromCsv(const CardTransferContext& context, const std::optional<std::wstring>& path,
                                          int32_t currentClass);

// Exports the cards the window lists (in that order) in the layout: the file is asked for with the
// current category's name (or the tree item's text for a view without one) as the default name.
void ExportCardsToCsv(const CardTransferContext& context, int format, int32_t currentClass, const CardList& shown,
                      const std::wstring& treeItemText);
