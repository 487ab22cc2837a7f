/*
 * Works out where the dial bar's buttons and number field go from a list of item names and a few
 * switches; it touches no widget. LayoutDialBar first reorders the names so that one pass can
 * place them: items before the number run from the left rightwards, those after it from the right
 * leftwards, and the field takes the space between. The result is plain data, and
 * FindCreatedButton gives the table entry for a button id, or null.
 */
#include "mainwnd/call_controls.h"

#include <algorithm>

namespace dialbar {

namespace {

constexpr wchar_t kNumberItem[] = L"number";
// With no dial-bar item the bar lies under the row, up to here.
constexpr int kRowRight = 784;

constexpr CreatedButton kCreatedButtons[] = {
    {kMeetingButton, L"Meeting", L"MeetingBtn", MessageId("Enter Meeting"), true},
    {kRedialButton, L"Flash", L"Redial", MessageId("Redial"), false},
    {kBatchDialButton, L"Meeting", L"BatchDialBtn", MessageId("Batch Dial Manager"), false},
    {kInternalDialButton, L"Flash", L"InternalDialBtn", MessageId("Redirect"), false},
};

}  // namespace

Layout LayoutDialBar(const std::vector<std::wstring>& items, bool showBatchDial, bool showInternalDial,
                     bool hasLineCapture) {
  const auto has = [&items](const wchar_t* name) { return std::find(items.begin(), items.end(), name) != items.end(); };
  std::vector<std::wstring> order;
  // The part after the number is walked from its end, because those buttons are placed from the
  // right: dial, number, record, redial becomes dial, number, redial, record. The walk stops at a
  // second number item, so what stands between the first and the last of them gets no button.
  const auto firstNumber = std::find(items.begin(), items.end(), kNumberItem);
  if (firstNumber == items.end()) {
    order = items;
  } else {
    order.assign(items.begin(), firstNumber + 1);
    for (auto it = items.end(); it != firstNumber + 1;) {
      --it;
      if (*it == kNumberItem) break;
      order.push_back(*it);
    }
  }

  Layout layout;
  layout.keepMeeting = has(L"airmeeting");
  layout.keepBatchDial = showBatchDial && has(L"batchdial");
  layout.keepInternalDial = showInternalDial && has(L"internaldial");
  layout.keepRedial = has(L"redial");
  layout.recordButton = !layout.keepRedial || hasLineCapture;

  int x = kLeftStart;
  int direction = 1;
  int barLeft = kLeftStart;
  bool leftward = false;
  for (const std::wstring& item : order) {
    int id = 0;
    if (item == L"nobother")
      id = kAntiDisturbButton;
    else if (item == L"dial")
      id = kCallButton;
    else if (item == L"record")
      id = layout.recordButton ? kRecordButton : 0;
    else if (item == L"redial")
      id = kRedialButton;
    else if (item == L"airmeeting")
      id = kMeetingButton;
    else if (item == L"batchdial")
      id = showBatchDial ? kBatchDialButton : 0;
    else if (item == L"internaldial")
      id = showInternalDial ? kInternalDialButton : 0;
    else if (item == kNumberItem) {
      barLeft = x;
      x = kRightStart;
      direction = -1;
      leftward = true;
      continue;
    }
    // An unknown or switched-off item takes no slot, so its neighbours close up.
    if (id == 0) continue;
    layout.buttons.push_back({id, {x, kTop, kButtonSize, kButtonSize}});
    x += direction * kStep;
  }
  // After buttons on the right, x stands one step past the last one placed; adding the step back
  // gives that button's left edge.
  const int barRight = leftward ? x + kStep : kRowRight;
  layout.dialBar = {barLeft, kTop, barRight - barLeft - kBarGap, kButtonSize};
  return layout;
}

const CreatedButton* FindCreatedButton(int id) {
  for (const CreatedButton& button : kCreatedButtons)
    if (button.id == id) return &button;
  return nullptr;
}

}  // namespace dialbar
