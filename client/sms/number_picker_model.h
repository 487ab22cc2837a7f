#pragma once
// The rules of the number picker, without its window: the numbers found on cards (by keyword and
// category) with their check boxes, the chosen numbers, typed numbers, and the messages of each
// refusal. The dialog shows the two lists and passes the user's selection in.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/language.h"
#include "app/message_box.h"
#include "contacts/card_info.h"
#include "sms/sms_seams.h"

// One chosen number as callers receive it and the business assistant stores it, byte for byte.
#pragma pack(push, 1)
struct GenSelTelInfo {
  uint8_t kind;      // 0 Mobile1 .. 6 Home; 0 for a typed number
  uint8_t zero1;
  char16_t name[20];  // NUL-terminated, at most 19 units
  char number[100];   // ANSI, NUL-terminated, at most 99 bytes
  uint8_t smsFlag;    // the card's SMS-receive number
  uint8_t zero2;
  uint32_t cardId;    // 0: no card

  // Zero-filled.
  GenSelTelInfo();
  // Cut to 19 units, never between the halves of a surrogate pair.
  void SetName(const std::wstring& text);
  std::wstring Name() const;
  // In the ANSI code page, cut to 99 bytes, never inside a character.
  void SetNumber(const std::wstring& text);
  std::string Number() const;
};
#pragma pack(pop)
static_assert(sizeof(GenSelTelInfo) == 148);
static_assert(offsetof(GenSelTelInfo, kind) == 0 && offsetof(GenSelTelInfo, zero1) == 1);
static_assert(offsetof(GenSelTelInfo, name) == 2 && offsetof(GenSelTelInfo, number) == 42);
static_assert(offsetof(GenSelTelInfo, smsFlag) == 142 && offsetof(GenSelTelInfo, zero2) == 143);
static_assert(offsetof(GenSelTelInfo, cardId) == 144);

// "Mobile1" .. "Home", untranslated.
TextId NumberKindName(int kind);

// Where the picker finds cards: the category store.
class IPickerCardSource {
 public:
  virtual ~IPickerCardSource() = default;
  // With a keyword: the cards of the category that match it. Without: the cards of the category and
  // its sub-categories, not those in the Trash.
  virtual CardList FindCards(int32_t classId, const std::wstring& keyword) const = 0;
  virtual std::wstring ClassPath(int32_t classId) const = 0;
};

class NumberPickerModel {
 public:
  static constexpr std::size_t kMaxFoundCards = 100;

  // insidePhoneLength and localCode: "sp_insidephlen" and "sp_localcode" of the settings.
  NumberPickerModel(const IPickerCardSource& cards, const ISmsCardDirectory& numbers, uint32_t insidePhoneLength,
                    std::string localCode, PromptParent parent = nullptr);

  // ---- the found side ----
  // Trims the keyword and refills the found numbers; more than 100 cards keep the first 100 and
  // say so once.
  void Search(const std::wstring& keyword);
  void SetCategory(int32_t classId) { classId_ = classId; }
  int32_t Category() const { return classId_; }
  std::wstring CategoryPath() const { return cards_.ClassPath(classId_); }
  std::size_t FoundCardCount() const { return foundCards_; }
  const std::vector<GenSelTelInfo>& Candidates() const { return candidates_; }
  const std::vector<bool>& Ticks() const { return ticks_; }

  // A tick set by the user also ticks the neighbouring numbers of the same card.
  void SetTick(std::size_t row, bool ticked);
  void TickAll();       // 1420
  void TickSmsOnly();   // 1418
  void UntickAll();     // 1419
  void InvertTicks();   // 1421

  // ---- the chosen side ----
  const std::vector<GenSelTelInfo>& Chosen() const { return chosen_; }
  // Moves the ticked or selected found numbers to the end of the chosen list, keeping their order;
  // returns how many were added (those already chosen stay found).
  std::size_t AddFoundNumbers(const std::vector<bool>& selectedRows);
  // Refuses an empty number and a number already chosen; position -1 or past the end appends.
  bool AddChosen(GenSelTelInfo record, int position);
  // Splits at runs of CR, LF, TAB and space; returns how many were added. A piece the ANSI code
  // page cannot hold is left out, and said once.
  std::size_t AddTypedNumbers(const std::wstring& text);
  // The selected chosen numbers go back to the end of the found side; returns how many.
  std::size_t RemoveChosenNumbers(const std::vector<bool>& selectedRows);
  std::size_t RemoveAllChosen();

  std::wstring ChosenCounterText() const;
  std::wstring FoundCounterText() const;

 private:
  void AddCandidate(const CardInfo& card, int kind);
  void AppendFound(const GenSelTelInfo& record);
  void EraseFound(std::size_t row);

  const IPickerCardSource& cards_;
  const ISmsCardDirectory& numbers_;
  uint32_t insidePhoneLength_;
  std::string localCode_;
  PromptParent parent_;
  int32_t classId_ = 0;
  std::size_t foundCards_ = 0;
  std::vector<GenSelTelInfo> candidates_;
  std::vector<bool> ticks_;
  std::vector<GenSelTelInfo> chosen_;
};
