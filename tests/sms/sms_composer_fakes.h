/*
 * Lets composer tests run without a network, a gateway or real dialogs. MakeComposerEnvironment
 * ties a store, the two fakes and a ComposerMainWindow into one environment; the model calls
 * through it, and the tests then read what the fakes recorded. The environment keeps pointers and
 * references to these objects, so they must outlive each model built from it.
 */
#pragma once
// The composer's peers in tests: a network manager and a gateway client that record what they
// were asked, message boxes that record their texts, and a composer environment over a store in
// a temporary folder.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/message_box.h"
#include "platform/codepage/codepage.h"
#include "sms/sms_composer_model.h"
#include "sms/sms_manager.h"
#include "sms_test_support.h"

namespace sms_test {

// Entries at the same index in texts and captions belong to one box. Each box is answered with OK
// at once, so a test never waits.
struct RecordedBoxes : IMessageBoxPresenter {
  std::vector<std::wstring> texts;
  std::vector<std::wstring> captions;
  int Show(PromptParent, const std::wstring& text, const std::wstring& caption, uint32_t) override {
    texts.push_back(text);
    captions.push_back(caption);
    return msgbox::kIdOk;
  }
};

// Installs the boxes for the test's life.
class ScopedBoxes {
 public:
  // The shared pointer keeps the records readable while the presenter is installed; the destructor
  // then uninstalls it, so later tests do not write here.
  ScopedBoxes() : boxes_(std::make_shared<RecordedBoxes>()) { SetMessageBoxPresenter(boxes_); }
  ~ScopedBoxes() { SetMessageBoxPresenter(nullptr); }
  RecordedBoxes& operator*() const { return *boxes_; }
  RecordedBoxes* operator->() const { return boxes_.get(); }

 private:
  std::shared_ptr<RecordedBoxes> boxes_;
};

// Also the store's source of scheduled messages' receivers and texts, from the entries held.
class FakeComposerNetwork : public ISmsComposerNetwork, public IScheduledSmsSource {
 public:
  // The composer's tests send with 0 and use 1 for "not logged in".
  int32_t loginResult = 0;
  bool connected = true;
  int resets = 0;
  std::vector<uint32_t> cancelled;
  std::vector<schedule_sms_t> sent;
  // Entries owned here stand for what the network manager still has scheduled; sent only keeps
  // copies of what was passed on.
  std::vector<std::unique_ptr<schedule_sms_t>> held;

  int32_t GetLoginResult() const override { return loginResult; }
  bool IsConnected() const override { return connected; }
  void ResetSubmittedCount() override { ++resets; }
  // Returns the first of possibly several entries with this id. The pointer is valid until
  // CancelScheduleSms erases that entry.
  const schedule_sms_t* FindScheduleSms(uint32_t localId) const override {
    for (const auto& record : held)
      if (record->localId == localId) return record.get();
    return nullptr;
  }
  void CancelScheduleSms(uint32_t localId) override {
    cancelled.push_back(localId);
    // A message has one entry per receiver, all with the same local id, so one cancel removes them
    // all.
    std::erase_if(held, [&](const auto& record) { return record->localId == localId; });
  }
  void SendScheduleSms(const schedule_sms_t& record) override { sent.push_back(record); }
  void AddScheduleSms(std::unique_ptr<schedule_sms_t> record) override { held.push_back(std::move(record)); }
  // Two entries for receivers 1 and 2 give "1;2;", with the text of the last match. An unknown id
  // leaves the text empty and so returns false.
  bool GetScheduleSmsText(uint32_t localId, std::wstring& receivers, std::wstring& text) const override {
    receivers.clear();
    text.clear();
    for (const auto& record : held) {
      if (record->localId != localId) continue;
      receivers += std::to_wstring(record->receiver) + L";";
      text = platform::codepage::ToWide(record->text, platform::codepage::AnsiCodePage());
    }
    return !text.empty();
  }
};

class FakeComposerGateway : public ISmsComposerGateway {
 public:
  bool ready = true;
  struct Send {
    std::vector<std::wstring> recipients;
    std::vector<std::wstring> parts;
    uint32_t messageId;
  };
  std::vector<Send> sends;

  bool IsReady() const override { return ready; }
  bool StartGroupSend(const std::vector<std::wstring>& recipients, const std::vector<std::wstring>& parts,
                      const SmsInfo* message) override {
    // A send without a stored message is recorded with id 0. The fake accepts every send; a
    // refusal is tested through ready.
    sends.push_back({recipients, parts, message ? message->id : 0});
    return true;
  }
};

// The main window's side as the tests see it.
struct ComposerMainWindow {
  std::map<std::wstring, std::wstring> signSettings;
  std::vector<std::wstring> signatures;
  int logins = 0;
  std::vector<int> refreshed;
  std::vector<std::pair<int, int>> netEvents;
};

inline SmsComposerEnvironment MakeComposerEnvironment(SmsManager& store, FakeComposerNetwork& network,
                                                      FakeComposerGateway& gateway, ComposerMainWindow& main,
                                                      const ISmsCardDirectory* cards = nullptr) {
  SmsComposerEnvironment env;
  env.store = &store;
  env.network = &network;
  env.gateway = &gateway;
  env.cards = cards;
  env.dropper = [](const std::wstring& number) { return number; };
  env.normalize = [](const std::wstring& number) { return number; };
  env.account = L"10001";
  env.insideLength = 4;
  // 2024-05-06 12:00:00 UTC.
  env.now = [] { return int64_t{1714996800}; };
  env.readSignSetting = [&main](const wchar_t* key, int defaultValue) {
    // Settings are kept as text, so "1" is read as 1, and a key that was never written gives the
    // caller's default.
    const auto found = main.signSettings.find(key);
    return found == main.signSettings.end() ? defaultValue : std::stoi(found->second);
  };
  env.writeSignSetting = [&main](const wchar_t* key, const std::wstring& value) { main.signSettings[key] = value; };
  env.signatures = [&main] { return main.signatures; };
  env.showLoginDialog = [&main] { ++main.logins; };
  env.refreshSmsFolder = [&main](int folder) { main.refreshed.push_back(folder); };
  env.postNetEvent = [&main](int code, int value) { main.netEvents.emplace_back(code, value); };
  return env;
}

}  // namespace sms_test
