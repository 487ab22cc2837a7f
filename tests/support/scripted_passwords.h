#pragma once
// Password requests answered from a script, for the tests of whatever asks through the password
// gates: each request takes the next answer (true: the right password was given) and is counted.
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "app/password_gates.h"

namespace lindro::test {

struct ScriptedPasswords {
  struct Dialog final : IPasswordDialog {
    explicit Dialog(ScriptedPasswords& script) : script_(script) {}
    void SetTitle(const std::wstring& title) override { script_.titles.push_back(title); }
    void SetExpectedPassword(const std::wstring& password) override { script_.expected.push_back(password); }
    bool RunModal() override {
      ++script_.asked;
      if (script_.answers.empty()) {
        ADD_FAILURE() << "an unexpected password request";
        return false;
      }
      const bool answer = script_.answers.front();
      script_.answers.pop_front();
      return answer;
    }
    void EndCancelled() override {}
    ScriptedPasswords& script_;
  };
  PasswordDialogFactory Factory() {
    return [this](PromptParent) { return std::make_unique<Dialog>(*this); };
  }
  std::deque<bool> answers;
  int asked = 0;
  std::vector<std::wstring> titles, expected;
};

}  // namespace lindro::test
