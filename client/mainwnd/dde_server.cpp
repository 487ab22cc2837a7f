/*
 * Serves the program's DDE commands and sends phone events to its subscribers. A socket notifier
 * made in Start lets the server dispatch on the GUI loop; each transaction is parsed, looked up in
 * commands_ and run, and the handler's reply text decides the answer. Subscribe adds a target to
 * events_, and OnPhoneEvent sends through it. The loss of a subscriber is reported from another
 * thread, so it passes through lifeline_ and is queued to the GUI thread. HandleDriverEvent stands
 * apart from the server and turns device events into call log entries and notifications.
 */
#include "mainwnd/dde_server.h"

#include <QObject>
#include <QSocketNotifier>

#include <cstdio>
#include <utility>

#include "app/phone_text.h"
#include "app/signals.h"
#include "app/text.h"
#include "logic/driver/event.h"
#include "logic/phone_logic.h"
#include "mainwnd/rules/dial_card_reader.h"
#include "media/records/call_register_manager.h"
#include "platform/ddelite/command_text.h"

namespace dde = platform::ddelite;

std::optional<DdeCommand> ParseDdeCommand(std::string_view text) {
  // Text over the limit is cut and not refused; what is left is then parsed as it stands.
  std::optional<std::vector<std::string>> parts = dde::ParseCommandText(text.substr(0, kMaxDdeCommandText));
  if (!parts) return std::nullopt;
  DdeCommand command;
  // The first part is the name, so a successful parse has to yield at least one part.
  command.name = AnsiToWide(parts->front());
  for (std::size_t i = 1; i < parts->size(); ++i) {
    command.arguments.push_back(AnsiToWide((*parts)[i]));
    // The wide copy is made on the line before because this move empties the part. Both lists grow
    // together, so argument i has its bytes at the same index.
    command.bytes.push_back(std::move((*parts)[i]));
  }
  return command;
}

std::string DdeCommand::Bytes(std::size_t i) const {
  // A parsed command has bytes for every argument; one built from wide text alone has none and is
  // narrowed below. An index past both gives an empty string.
  if (i < bytes.size()) return bytes[i];
  return i < arguments.size() ? ConvertToNarrow(arguments[i], CP_ANSI) : std::string();
}

std::string FormatDdeEvent(const std::wstring& name, const std::vector<std::wstring>& arguments) {
  std::vector<std::string> narrow;
  // Each argument is taken by value, so the caller's text keeps its quotes while the copy changes:
  // say "hi" goes out as say 'hi'.
  for (std::wstring argument : arguments) {
    // The subscriber's reading has no escape: a quote would end the argument early.
    for (wchar_t& c : argument)
      if (c == L'"') c = L'\'';
    narrow.push_back(ConvertToNarrow(argument, CP_ANSI));
  }
  return dde::FormatCommandText(ConvertToNarrow(name, CP_ANSI), narrow);
}

DdeServer::DdeServer(IDdeServerHost& host, Clock clock)
    : host_(host),
      clock_(clock ? std::move(clock) : Clock([] { return std::chrono::steady_clock::now(); })),
      events_(std::make_unique<dde::Broadcaster>()) {
  // The early dial wait counts from construction and not from Start.
  start_ = clock_();
  // Names are exact: "HOOKOFF" is not "hookoff".
  commands_[L"subscribe"] = [this](const DdeCommand& command) { return Subscribe(command); };
  // Only answers; a subscription is ended by SubscriberGone, by a new subscribe of the same
  // service or by Stop.
  commands_[L"unsubscribe"] = [](const DdeCommand&) { return std::wstring(L"ok"); };
  commands_[L"open"] = [](const DdeCommand&) { return std::wstring(L"ok"); };
  commands_[L"dial"] = [this](const DdeCommand& command) { return Dial(command); };
  commands_[L"hookoff"] = [this](const DdeCommand&) { return LogicCommand(&Logic::IPhoneLogic::HookOff); };
  commands_[L"hangup"] = [this](const DdeCommand&) {
    // The other program ends the call: a number still waiting for the program's own flash goes
    // with it.
    if (Logic::IPhoneLogic* logic = host_.PhoneLogic()) logic->GiveUpFlashDial();
    return LogicCommand(&Logic::IPhoneLogic::HangUp);
  };
  commands_[L"answer"] = [this](const DdeCommand&) { return LogicCommand(&Logic::IPhoneLogic::Answer); };
}

DdeServer::~DdeServer() { Stop(); }

bool DdeServer::Start() {
  if (server_) return true;
  dde::ServerCallbacks callbacks;
  callbacks.acceptConnect = [](std::string_view topic) { return dde::SameName(topic, dde::kProgramTopic); };
  callbacks.transaction = [this](const dde::Transaction& transaction) { return OnTransaction(transaction); };
  try {
    server_ = std::make_unique<dde::Server>(dde::kProgramService, std::move(callbacks));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Corvel: no DDE service: %s\n", e.what());
    return false;
  }
  // Made once the service is registered, so a failed start leaves nothing to undo.
  context_ = std::make_unique<QObject>();
  {
    std::lock_guard lock(lifeline_->mutex);
    lifeline_->context = context_.get();
  }
  // The notifier is a child of the context, so resetting the context deletes it; Stop then only
  // clears the pointer.
  notifier_ = new QSocketNotifier(server_->fd(), QSocketNotifier::Read, context_.get());
  QObject::connect(notifier_, &QSocketNotifier::activated, context_.get(), [this] {
    if (server_) server_->Dispatch();
  });
  return true;
}

void DdeServer::Stop() {
  {
    // Cleared first and under the lock: a sender thread reporting a lost subscriber has either
    // queued its call already, and that goes with the context below, or finds null and does
    // nothing. The lock is released before events_ is replaced, because the old broadcaster's
    // threads may still need it in order to finish.
    std::lock_guard lock(lifeline_->mutex);
    lifeline_->context = nullptr;
  }
  context_.reset();
  notifier_ = nullptr;
  server_.reset();
  // Ends every subscription; a new start begins without any.
  events_ = std::make_unique<dde::Broadcaster>();
  subscribers_.clear();
}

void DdeServer::OnPhoneEvent(const std::wstring& name, const std::vector<std::wstring>& arguments) {
  if (name == L"onUsbConnected") DeviceBecameActive();
  NotifySubscribers(name, arguments);
}

void DdeServer::NotifySubscribers(const std::wstring& name, const std::vector<std::wstring>& arguments) {
  // Spares the formatting when nobody listens.
  if (subscribers_.empty()) return;
  events_->SendToAll(FormatDdeEvent(name, arguments));
}

// The same handler serves all three transaction types, and the type decides how much the caller
// learns. An empty reply means not processed for an execute, while a poke is acknowledged whatever
// the reply. A hookoff that fails replies "false", which is not empty, so an execute is still
// acknowledged and only a request gets to see the word.
dde::Reply DdeServer::OnTransaction(const dde::Transaction& transaction) {
  std::optional<DdeCommand> command = ParseDdeCommand(transaction.data);
  if (!command || !commands_.count(command->name)) return dde::Reply::NotProcessed();
  const std::wstring reply = RunCommand(*command);
  switch (transaction.type) {
    case dde::TransactionType::kExecute:
      return reply.empty() ? dde::Reply::NotProcessed() : dde::Reply::Ack();
    case dde::TransactionType::kPoke:
      return dde::Reply::Ack();
    case dde::TransactionType::kRequest:
      return dde::Reply::Ack(ConvertToNarrow(reply, CP_ANSI));
  }
  return dde::Reply::NotProcessed();
}

std::wstring DdeServer::RunCommand(const DdeCommand& command) {
  auto handler = commands_.find(command.name);
  return handler == commands_.end() ? std::wstring() : handler->second(command);
}

std::wstring DdeServer::Subscribe(const DdeCommand& command) {
  if (command.arguments.empty()) return {};
  const std::string service = command.Bytes(0);
  // A service subscribes once: again, it starts over with a new conversation.
  for (auto it = subscribers_.begin(); it != subscribers_.end(); ++it) {
    if (dde::SameName(it->second, service)) {
      events_->Remove(it->first);
      subscribers_.erase(it);
      // Leaving the loop at once matters, as erase has made the iterator invalid.
      break;
    }
  }
  // Checked after the service's old entry is gone, so one of 32 subscribers can subscribe again
  // while a 33rd service is turned away.
  if (subscribers_.size() >= kMaxSubscribers) return {};
  // Read on the GUI thread, after it was set below.
  auto id = std::make_shared<dde::Broadcaster::TargetId>(0);
  // The callback has its own share of the lifeline, so the mutex is still there if the callback
  // runs after the server object has ended. The id is shared because Add returns it only after the
  // callback has been handed over.
  auto gone = [this, id, lifeline = lifeline_] {
    // Removed on the GUI thread; nothing once the server has stopped.
    std::lock_guard lock(lifeline->mutex);
    if (lifeline->context)
      QMetaObject::invokeMethod(
          lifeline->context, [this, id] { SubscriberGone(*id); }, Qt::QueuedConnection);
  };
  *id = events_->Add(service, std::string(dde::kProgramTopic), std::move(gone));
  subscribers_[*id] = service;
  return L"ok";
}

// Erases by id and not by service name, and an id that Subscribe has already replaced is simply
// not found.
void DdeServer::SubscriberGone(std::uint64_t id) { subscribers_.erase(id); }

// An empty reply means a missing argument or a refused number, "ok" a file that was not found, and
// "[OK]" a card that was read, even when its number is empty or "0" and nothing is dialled.
std::wstring DdeServer::Dial(const DdeCommand& command) {
  if (command.arguments.empty()) return {};
  // Paths are bytes here: the path as it came, not narrowed again.
  const DialCard card = ReadDialCardFile(command.Bytes(0));
  if (!card.found) return L"ok";
  if (card.refused) {
    // Not acknowledged: the caller learns that nothing is dialled.
    TellNumberRefused("given to dial over DDE");
    return {};
  }
  // Before the device was first active, and up to 20 seconds after the start, the number is kept
  // instead of dialled; a later card replaces one that is waiting.
  if (!card.number.empty() && card.number != "0") {
    // Read now: the caller deletes the file once answered. Dialled once the device is there.
    if (deviceWasActive_ || clock_() - start_ > kEarlyDialWait) host_.DialNumber(card.number);
    else earlyDial_ = card.number;
  }
  return L"[OK]";
}

std::wstring DdeServer::LogicCommand(bool (Logic::IPhoneLogic::*command)()) {
  Logic::IPhoneLogic* logic = host_.PhoneLogic();
  // No phone logic and a command that fails give the same "false".
  return logic && (logic->*command)() ? L"ok" : L"false";
}

void DdeServer::DeviceBecameActive() {
  deviceWasActive_ = true;
  // Taken out before the time is checked, so a number is used once at most. One kept at 5 seconds
  // is dialled if the device comes at 12, and dropped if it comes at 25.
  std::optional<std::string> number = std::exchange(earlyDial_, std::nullopt);
  if (!number || clock_() - start_ > kEarlyDialWait) return;
  // Not from inside the phone logic's report: the dial runs once it has returned.
  if (context_) QMetaObject::invokeMethod(context_.get(), [this, number = *number] { host_.DialNumber(number); }, Qt::QueuedConnection);
  else host_.DialNumber(*number);
}

bool HandleDriverEvent(const Logic::Phone::Driver::Event& event, const DriverEventTargets& targets) {
  namespace drv = Logic::Phone::Driver;
  switch (event.code) {
    case drv::EventPeerHangUp:
      if (targets.notify) targets.notify(L"onBusy", {});
      return true;
    case drv::EventCallRegisterUpload: {
      static const wchar_t* const kKinds[] = {L"Unanswered", L"Answered", L"Dialed"};
      // The kind indexes kKinds and is also cast to CallRegisterType, so the first three values of
      // that type have to follow the same order. Without a call log the event counts as not
      // handled.
      if (event.uploadKind < 0 || event.uploadKind > 2 || !targets.callLog) return false;
      CallRegister* entry =
          targets.callLog->AddRecord(AnsiToWide(event.number), static_cast<CallRegisterType>(event.uploadKind));
      if (!entry) return false;
      // The adapter's time is written over the new entry before Updated is called, so listeners
      // see the call's own time.
      const drv::EventDateTime& when = event.dateTime;
      entry->time.year = static_cast<uint16_t>(when.year);
      entry->time.month = static_cast<uint8_t>(when.month);
      entry->time.day = static_cast<uint8_t>(when.day);
      entry->time.hour = static_cast<uint8_t>(when.hour);
      entry->time.minute = static_cast<uint8_t>(when.minute);
      entry->time.second = static_cast<uint8_t>(when.second);
      // The weekday follows the date it now carries.
      const std::chrono::year_month_day date{std::chrono::year(when.year), std::chrono::month(static_cast<unsigned>(when.month)),
                                             std::chrono::day(static_cast<unsigned>(when.day))};
      // c_encoding counts from Sunday as 0 and the entry from Sunday as 1, so a Friday, 5 there,
      // is stored as 6. An impossible date leaves the weekday as it was.
      if (date.ok()) entry->time.weekday = static_cast<uint8_t>(std::chrono::weekday(std::chrono::sys_days(date)).c_encoding() + 1);
      if (targets.callLogEvents) targets.callLogEvents->Updated(entry);
      if (targets.notify)
        targets.notify(L"onPhoneRecordStop", {WidenStoredNumber(entry->Number()), kKinds[event.uploadKind]});
      return true;
    }
    case drv::EventCallRegisterUploadEnd:
      if (targets.refreshStatusTexts) targets.refreshStatusTexts();
      return true;
    default:
      return false;
  }
}
