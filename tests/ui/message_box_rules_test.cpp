// The message box's rules without a window: flags to buttons and icons, the default button, the
// answer to Esc, the text, the layout and the countdown on a virtual clock.
#include <gtest/gtest.h>

#include "app/message_box.h"
#include "ui/layout/message_box_rules.h"

using namespace msgbox_rules;

TEST(MessageBoxRules, ButtonsAndEscapeAnswerByType) {
  struct Case {
    uint32_t type;
    std::vector<int> buttons;
    std::optional<int> escape;
  };
  const Case cases[] = {
      {0, {1}, 1},
      {1, {1, 2}, 2},
      {2, {3, 4, 5}, 3},
      {3, {6, 7, 2}, 2},
      {4, {6, 7}, 7},
      {5, {4, 2}, 2},
      {6, {6, 10, 7, 11}, 7},
      {7, {6, 10, 7, 11, 2}, 2},
      {8, {3}, 3},
      {9, {}, std::nullopt},
      {15, {}, std::nullopt},
      // The other bits do not change the buttons.
      {msgbox::kYesNo | msgbox::kIconQuestion | msgbox::kDefButton2, {6, 7}, 7},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ButtonIds(c.type), c.buttons) << c.type;
    EXPECT_EQ(CancelAnswer(c.buttons), c.escape) << c.type;
  }
  EXPECT_EQ(CancelAnswer({9, 8, 1}), 8);
  EXPECT_EQ(CancelAnswer({6, 10, 11}), 11);
}

TEST(MessageBoxRules, Captions) {
  const std::pair<int, std::string> captions[] = {
      {1, "&OK"},  {2, "Cancel"}, {3, "&Abort"}, {4, "&Retry"},      {5, "&Ignore"},    {6, "&Yes"},
      {7, "&No"}, {8, "&Exit"},  {9, "&Help"},  {10, "Yes to &all"}, {11, "No to a&ll"},
  };
  for (const auto& [id, caption] : captions) EXPECT_EQ(ButtonCaption(id).c_str(), caption);
  EXPECT_TRUE(ButtonCaption(12).empty());
  EXPECT_TRUE(ButtonCaption(0).empty());
}

TEST(MessageBoxRules, IconsByType) {
  const std::pair<uint32_t, Icon> icons[] = {
      {0x00, Icon::WinLogo},  {0x10, Icon::Hand},    {0x20, Icon::Question},    {0x30, Icon::Exclamation},
      {0x40, Icon::Asterisk}, {0x50, Icon::WinLogo}, {0x80, Icon::Application}, {0xF4, Icon::WinLogo},
      {msgbox::kIconError | msgbox::kOkCancel | msgbox::kDefButton2, Icon::Hand},
  };
  for (const auto& [type, icon] : icons) EXPECT_EQ(IconOf(type), icon) << type;
}

TEST(MessageBoxRules, DefaultButton) {
  EXPECT_EQ(DefaultButtonIndex({1}, msgbox::kDefButton2, 0), 0);
  EXPECT_EQ(DefaultButtonIndex({1, 2}, msgbox::kDefButton2, 0), 1);
  EXPECT_EQ(DefaultButtonIndex({6, 7, 2}, msgbox::kDefButton3, 0), 2);
  EXPECT_EQ(DefaultButtonIndex({6, 7, 2}, msgbox::kDefButton4, 0), 0);
  EXPECT_EQ(DefaultButtonIndex({6, 7, 2}, msgbox::kDefButton1, 7), 1);
  // An id the box does not have falls back to the type's choice.
  EXPECT_EQ(DefaultButtonIndex({6, 7, 2}, msgbox::kDefButton3, 4), 2);
  EXPECT_EQ(DefaultButtonIndex({}, 0, 1), -1);
}

TEST(MessageBoxRules, EnterAnswersWithAButtonOfTheBox) {
  EXPECT_EQ(EnterAnswer({6, 7}, 7, 0, 0), 7);
  // Focus in the text: the default button answers.
  EXPECT_EQ(EnterAnswer({6, 7}, 1222, 0, 0), 6);
  EXPECT_EQ(EnterAnswer({6, 7, 2}, 1222, msgbox::kDefButton3, 0), 2);
  EXPECT_EQ(EnterAnswer({6, 7, 2}, 1222, 0, 7), 7);
  // Without buttons the focused control ends the box.
  EXPECT_EQ(EnterAnswer({}, 1222, 0, 0), 1222);
}

TEST(MessageBoxRules, TextLosesTrailingLineEnds) {
  EXPECT_EQ(NormaliseText(L"a\r\nb\rc\n"), L"a\nb\nc");
  EXPECT_EQ(NormaliseText(L"line\n\n\r\n\r"), L"line");
  EXPECT_EQ(NormaliseText(L"\n\nx"), L"\n\nx");
  EXPECT_EQ(NormaliseText(L"\r\n"), L"");
}

TEST(MessageBoxRules, LayoutAroundShortAndLongTexts) {
  const Size icon{32, 32}, work{1280, 800};
  EXPECT_EQ(TextMeasureBounds(work, icon), (Size{1208, 725}));

  // A short text under two buttons: the text is as wide as the buttons, as high as the icon.
  Layout small = ComputeLayout({50, 14}, icon, work, 2, 60);
  EXPECT_EQ(small.text, (Box{57, 38, 164, 32}));
  EXPECT_EQ(small.dialog, (Size{236, 130}));
  ASSERT_EQ(small.buttons.size(), 2u);
  EXPECT_EQ(small.buttons[0], (Box{36, 90, 80, 25}));
  EXPECT_EQ(small.buttons[1], (Box{120, 90, 80, 25}));

  // A long caption widens the dialog; the buttons stay centred.
  Layout wide = ComputeLayout({50, 14}, icon, work, 1, 400);
  EXPECT_EQ(wide.dialog.width, 415);
  EXPECT_EQ(wide.buttons[0].left, (415 - 80) / 2);

  // A very long text is cut to the work area (width - 15, height - 60) and scrolls.
  Layout huge = ComputeLayout({1208, 5000}, icon, work, 1, 60);
  EXPECT_EQ(huge.text.left + huge.text.width, 1280 - 15);
  EXPECT_EQ(huge.text.top + huge.text.height, 800 - 60);
  EXPECT_EQ(huge.dialog, (Size{1280, 800}));

  EXPECT_TRUE(ComputeLayout({50, 14}, icon, work, 0, 60).buttons.empty());
}

TEST(MessageBoxRules, CountdownOnAVirtualClock) {
  auto now = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
  Countdown countdown([&] { return now; });
  EXPECT_FALSE(countdown.Arm(0, 10));
  EXPECT_FALSE(countdown.Armed());
  ASSERT_TRUE(countdown.Arm(msgbox::kIdOk, 10));
  std::vector<int64_t> seen;
  // Ticks come a little late, as a window timer's do.
  for (int tick = 1; tick <= 10; ++tick) {
    now += std::chrono::milliseconds(1003);
    seen.push_back(countdown.Remaining());
  }
  EXPECT_EQ(seen, (std::vector<int64_t>{9, 8, 7, 6, 5, 4, 3, 2, 1, 0}));
  EXPECT_EQ(CountdownCaption(L"&OK", 7), L"&OK[7]");

  // Armed before its box was shown: the deadline counts from the showing.
  countdown.Arm(msgbox::kIdNo, 3);
  now += std::chrono::seconds(100);
  countdown.Restart();
  EXPECT_EQ(countdown.Remaining(), 3);
  EXPECT_EQ(countdown.ButtonId(), msgbox::kIdNo);
}
