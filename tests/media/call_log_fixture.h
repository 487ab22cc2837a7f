#pragma once
// A call log of its own for each test: private folders, store and events, the number settings of
// the examples (restored afterwards), a fixed clock and the files written by make_call_log.py.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <memory>
#include <string>

#include "app/data_store.h"
#include "app/datetime.h"
#include "app/language.h"
#include "app/settings.h"
#include "app/signals.h"
#include "contacts/call_log_card_store.h"
#include "contacts/card_store_fixture.h"
#include "media/phone_number.h"
#include "media/records/call_log_cards.h"
#include "media/records/call_register.h"
#include "media/records/call_register_manager.h"
#include "platform/codepage/codepage.h"
#include "support/test_support.h"

namespace lindro::test {

// The folder of the files that make_call_log.py wrote, made once per run.
inline std::filesystem::path CallLogFixture(const std::string& name) {
  static TempDir folder;
  static const bool made = [] {
    const auto script = SourceDir() / "tests" / "media" / "make_call_log.py";
    return RunProcess({Python3(), script.string(), folder.path().string()}) == 0;
  }();
  EXPECT_TRUE(made) << "make_call_log.py failed";
  return folder / name;
}

// The program's language manager, from the program folder in English, made again for every test:
// the catalog language and the locales it sets go back after each test, and another test may
// have made one of its own. The number service is built once per process, whichever test comes
// first (as the number service's own test builds it).
inline void BuildProgramServices() {
  {
    ScopedEnv app("LINDRO_APP_DIR", DistDir().string());
    ScopedEnv all("LC_ALL", std::nullopt), messages("LC_MESSAGES", std::nullopt), lang("LANG", "en_US.UTF-8");
    ResetLanguageManager();
    GetLanguageManager();
    static const bool built = [] {
      GetPhoneNumberAX();
      return true;
    }();
    (void)built;
  }
}

// Nation "0086", area "010", internal numbers up to 4 digits, outside line "9" and IP prefix
// "17951" both on, virtual number "8888"; the settings as they were come back at the end.
class NumberSettingsScope {
 public:
  NumberSettingsScope() : saved_((BuildProgramServices(), CurrentSettings())) {
    SettingsRecord& s = CurrentSettings();
    s.sp_ationcode = "0086";
    s.sp_localcode = "010";
    s.sp_insidephlen = 4;
    s.sp_otdirectdial = true;
    s.sp_outdialfristnum = "9";
    s.sp_pstnipdail = true;
    s.sp_ipdialcode = "17951";
    s.sp_virtualnum = "8888";
    SettingsChangedSignal()();
  }
  ~NumberSettingsScope() {
    CurrentSettings() = saved_;
    SettingsChangedSignal()();
  }
  NumberSettingsScope(const NumberSettingsScope&) = delete;
  NumberSettingsScope& operator=(const NumberSettingsScope&) = delete;

 private:
  SettingsRecord saved_;
};

// 2026-12-14 12:00:00 UTC.
inline std::time_t FixedClock() { return 1797249600; }

class CallLogTest : public ::testing::Test {
 protected:
  CallLogTest() {
    CallRegisterManager::UnseenMissedCount = 0;
    manager_->RegisterWithStore();
  }
  ~CallLogTest() override {
    call_log_cards::SetCardStore(previousCards_);
    SetWallClock(previousClock_);
    platform::codepage::SetAnsiCodePage(previousCodePage_);
    CallRegisterManager::UnseenMissedCount = 0;
  }

  std::filesystem::path DataFile() const { return folders_.data() / "CallRegister-v150.dat"; }
  // The fixture file becomes the call log's file, and the log is loaded from it.
  void LoadFixture(const std::string& name) {
    std::filesystem::create_directories(folders_.data());
    WriteFileBytes(DataFile(), ReadFileBytes(CallLogFixture(name)));
    ASSERT_TRUE(manager_->Load());
  }
  // A card with a name, a company and numbers by field index, in the test's card store.
  CardInfo* AddCard(const std::wstring& name, const std::wstring& company,
                    std::initializer_list<std::pair<int, std::string>> numbers) {
    auto card = std::make_unique<CardInfo>();
    card->name = name;
    card->SetField(kFieldCompany, company);
    for (const auto& [index, number] : numbers) card->SetField(index, number);
    CardInfo* added = card.get();
    EXPECT_TRUE(cards_->AddCard(std::move(card)));
    return added;
  }
  int32_t IdOf(const CardInfo* card) const { return static_cast<int32_t>(card->cardId); }

  // Drops the log and loads it again from its file.
  void Reload() {
    ASSERT_TRUE(manager_->Unload());
    ASSERT_TRUE(manager_->Load());
  }
  // An entry as the phone logic would leave it, dated on a day.
  CallRegister* Add(const std::wstring& number, CallRegisterType type, int year = 2026, int month = 12, int day = 14) {
    CallRegister* entry = manager_->AddRecord(number, type);
    entry->time.year = static_cast<uint16_t>(year);
    entry->time.month = static_cast<uint8_t>(month);
    entry->time.day = static_cast<uint8_t>(day);
    return entry;
  }

  IsolatedFolders folders_;
  NumberSettingsScope settings_;
  WallClockFunction previousClock_ = SetWallClock(&FixedClock);
  unsigned previousCodePage_ = platform::codepage::AnsiCodePage();
  CallRegisterEvents events_;
  DataStore store_;
  // The card store over the program's number service, which the call log uses too.
  std::unique_ptr<CardManager> cards_ = CardManagerTestAccess::Create(GetPhoneNumberAX(), SettingsChangedSignal(), store_);
  CardManager* previousCards_ = call_log_cards::SetCardStore(cards_.get());
  std::unique_ptr<CallRegisterManager> manager_ = std::make_unique<CallRegisterManager>(events_, store_);
};

}  // namespace lindro::test
