#include "app/message_box.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct ScriptedBoxes : IMessageBoxPresenter {
  int answer = msgbox::kIdNo;
  std::vector<std::wstring> shown;
  int Show(PromptParent, const std::wstring& text, const std::wstring&, uint32_t) override {
    shown.push_back(text);
    return answer;
  }
};

struct PresenterReset {
  ~PresenterReset() { SetMessageBoxPresenter(nullptr); }
};

TEST(MessageBox, WithoutPresenterOnlyAnOkBoxIsConfirmed) {
  PresenterReset reset;
  SetMessageBoxPresenter(nullptr);
  EXPECT_EQ(ShowMessageBox(nullptr, L"t", L"c", msgbox::kOk | msgbox::kIconError), msgbox::kIdOk);
  EXPECT_EQ(ShowMessageBox(nullptr, L"t", L"c", msgbox::kYesNo), msgbox::kIdCancel);
  EXPECT_EQ(ShowMessageBox(nullptr, L"t", L"c", msgbox::kOkCancel | msgbox::kDefButton1), msgbox::kIdCancel);
}

TEST(MessageBox, ThePresenterAnswers) {
  PresenterReset reset;
  auto boxes = std::make_shared<ScriptedBoxes>();
  SetMessageBoxPresenter(boxes);
  EXPECT_EQ(ShowMessageBox(nullptr, L"Delete?", L"Notice", msgbox::kYesNo), msgbox::kIdNo);
  ASSERT_EQ(boxes->shown.size(), 1u);
  EXPECT_EQ(boxes->shown[0], L"Delete?");
}

}  // namespace
