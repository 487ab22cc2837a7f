#pragma once
// What the SMS store and the gateway client ask of their neighbours: the card store (a card by
// number), the search boxes' keyword test and the network manager's scheduled messages.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

// The card a number belongs to, by value: the id (never 0) and the name.
struct SmsCard {
  uint32_t id = 0;
  std::wstring name;
};

class ISmsCardDirectory {
 public:
  virtual ~ISmsCardDirectory() = default;
  // The card holding the number (upper-case ANSI, the stored form), or nullopt.
  virtual std::optional<SmsCard> FindByNumber(const std::string& number) const = 0;
};

// One keyword test, built once per search and applied to every candidate text.
using SmsTextMatch = std::function<bool(const std::wstring& text)>;
using SmsMatcherFactory = std::function<SmsTextMatch(const std::wstring& keyword)>;

// The network manager's side of scheduled messages.
class IScheduledSmsSource {
 public:
  virtual ~IScheduledSmsSource() = default;
  // 0 when logged in.
  virtual int32_t GetLoginResult() const = 0;
  // The receivers and the text of the scheduled entry with that local id; false when none.
  virtual bool GetScheduleSmsText(uint32_t localId, std::wstring& receivers, std::wstring& text) const = 0;
};
