#pragma once
// What the call-notes dialog shows and keeps, free of widgets: the caller's calls as rows with
// their summaries and operators, the row being edited, the operators named before, the card's
// text, and the writing of the note files on OK. The dialog draws this state and passes the
// user's actions in.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

class CallRegister;
class CallRegisterManager;
class CardInfo;

// One field of the card the notes are about.
struct CardInfoField {
  std::wstring caption;  // with the colon
  std::wstring value;
  bool operator==(const CardInfoField&) const = default;
};

class DuvozNoteModel {
 public:
  static constexpr int kColumnTime = 0, kColumnSummary = 1, kColumnOperator = 2;
  // Images of the call types in the shared image list: Missed, Answered, Dialed.
  static constexpr int kFirstTypeImage = 7;

  struct Row {
    uint32_t id = 0;  // the call-log entry's
    int image = kFirstTypeImage;
    std::wstring time;
    std::wstring summary;
    std::wstring op;
    // Typed into since the dialog opened: kept through every rebuild.
    bool edited = false;
  };

  // The card and the call may be null; number is the caller's (narrow, ANSI).
  DuvozNoteModel(CallRegisterManager& callLog, CardInfo* card, CallRegister* call, std::string number);

  // Fills the rows: the caller's calls, newest first; without show-all only the newest, those
  // with a note, the current one and those with typed texts.
  void BuildNoteList();
  // No current row; both edits disabled and empty.
  void ClearEditState();
  void SetCurrentRow(int row);
  // A click on a row (-1: none) and column; true when the operator drop-down is to open over the
  // cell (operatorChoices and chosenOperator are then set).
  bool OnListClick(int row, int column);
  void OnSummaryChanged(const std::wstring& text);
  void OnOperatorChanged(const std::wstring& text);
  // An index of operatorChoices; others change nothing.
  void OnOperatorChosen(int index);
  void OnShowAll(bool on);
  // The card's fields, two a line; unchanged without a card.
  void ShowCardInfo();
  void SetCard(CardInfo* card) { card_ = card; }
  // Writes the note of every row typed into that has a text and deletes that of every other row
  // typed into; the notes of the rows left alone stay as they are. The rows whose note could not
  // be written or deleted; empty when all went well.
  std::vector<int> SaveNotes();

  const std::vector<Row>& rows() const { return rows_; }
  int currentRow() const { return currentRow_; }
  const std::wstring& summary() const { return summary_; }
  const std::wstring& op() const { return operator_; }
  bool editsEnabled() const { return editsEnabled_; }
  bool showAll() const { return showAll_; }
  const std::set<std::wstring>& operatorNames() const { return operatorNames_; }
  const std::vector<std::wstring>& operatorChoices() const { return operatorChoices_; }
  // The index in operatorChoices preselected when the drop-down opened; -1 for none.
  int chosenOperator() const { return chosenOperator_; }
  const std::wstring& cardInfo() const { return cardInfo_; }
  // The same fields one by one, for a window that lays them out in a proportional font.
  const std::vector<CardInfoField>& cardFields() const { return cardFields_; }
  CardInfo* card() const { return card_; }
  const std::string& number() const { return number_; }

 private:
  Row* Current();

  CallRegisterManager& callLog_;
  CardInfo* card_;
  CallRegister* call_;
  std::string number_;
  std::vector<Row> rows_;
  int currentRow_ = -1;
  std::set<std::wstring> operatorNames_;
  std::vector<std::wstring> operatorChoices_;
  int chosenOperator_ = -1;
  bool showAll_ = false;
  bool editsEnabled_ = false;
  std::wstring summary_;
  std::wstring operator_;
  std::wstring cardInfo_;
  std::vector<CardInfoField> cardFields_;
};

// A card's non-empty text fields in their order: the caption in the interface language with the
// language's colon, and the value.
std::vector<CardInfoField> CardInfoFields(const CardInfo& card);
// A card's text fields as the notes dialog keeps them: "%9s：%-32s" for each non-empty field,
// trailing blanks trimmed and a line end after every second one.
std::wstring FormatCardInfoText(const CardInfo& card);
