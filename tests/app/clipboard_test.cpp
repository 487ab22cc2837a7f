// The program's clipboard seam: nothing is copied without a clipboard or without a text.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/clipboard.h"

namespace {

class FakeClipboard : public IClipboard {
 public:
  bool SetText(const std::wstring& text, PromptParent owner) override {
    copies.push_back(text);
    owners.push_back(owner);
    return accept;
  }
  bool accept = true;
  std::vector<std::wstring> copies;
  std::vector<PromptParent> owners;
};

class ClipboardTest : public ::testing::Test {
 protected:
  ~ClipboardTest() override { SetClipboard(nullptr); }
};

TEST_F(ClipboardTest, CopiesThroughThePluggedInClipboard) {
  const std::wstring text = L"第一行\r\nsecond";
  EXPECT_FALSE(CopyTextToClipboard(text, nullptr));  // none plugged in

  auto clipboard = std::make_shared<FakeClipboard>();
  SetClipboard(clipboard);
  int owner = 0;
  EXPECT_TRUE(CopyTextToClipboard(&text, &owner));
  EXPECT_FALSE(CopyTextToClipboard(nullptr, &owner));  // no text: the clipboard is not asked
  ASSERT_EQ(clipboard->copies.size(), 1u);
  EXPECT_EQ(clipboard->copies[0], text);
  EXPECT_EQ(clipboard->owners[0], &owner);

  clipboard->accept = false;
  EXPECT_FALSE(CopyTextToClipboard(text, nullptr));
  SetClipboard(nullptr);
  EXPECT_EQ(GetClipboard(), nullptr);
}

}  // namespace
