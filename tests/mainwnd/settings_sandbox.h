#pragma once
// A settings record of its own for a test: a fresh data-file store over temporary folders with the
// section "Settings" registered and loaded, message boxes answered from a script, and the
// settings announcements counted. Everything is put back when it goes.
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/data_store.h"
#include "app/funccfg.h"
#include "app/message_box.h"
#include "app/settings.h"
#include "app/signals.h"
#include "support/test_support.h"

namespace lindro::test {

class ScriptedBoxes : public IMessageBoxPresenter {
 public:
  struct Box {
    std::wstring text, caption;
    uint32_t style;
  };
  int Show(PromptParent, const std::wstring& text, const std::wstring& caption, uint32_t style) override {
    shown.push_back({text, caption, style});
    if (answers.empty()) return msgbox::kIdOk;
    const int answer = answers.front();
    answers.pop_front();
    return answer;
  }
  std::deque<int> answers;
  std::vector<Box> shown;
};

class SettingsSandbox {
 public:
  SettingsSandbox() : boxes(std::make_shared<ScriptedBoxes>()) {
    ResetFuncCfg();
    DataStore::Instance().Reset();
    ResetSettings();
    RegisterSettingsSection();
    CurrentSettings();
    SetMessageBoxPresenter(boxes);
    announcements_ = SettingsChangedSignal().connect([this] { ++announced; });
  }
  ~SettingsSandbox() {
    announcements_.disconnect();
    SetMessageBoxPresenter(nullptr);
    // Nothing is left for the store to write into folders that go with the test.
    DataStore::Instance().Reset();
    ResetSettings();
    ResetFuncCfg();
  }

  bool Marked() const { return DataStore::Instance().IsModified(kSettingsSectionName); }
  // The record as the settings file would hold it.
  static std::string ArchiveBytes(SettingsRecord record) {
    std::ostringstream out;
    EXPECT_TRUE(record.SaveToArchive(out, 65001));
    return out.str();
  }

  IsolatedFolders folders;
  std::shared_ptr<ScriptedBoxes> boxes;
  int announced = 0;

 private:
  boost::signals2::scoped_connection announcements_;
};

}  // namespace lindro::test
