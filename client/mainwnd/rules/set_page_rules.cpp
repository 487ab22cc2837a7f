/*
 * Turns feature switches into a page list, and carries settings edits from the pages to the live
 * record and back. The dialog is given its pages through SetPages, then OnOK applies them in order
 * while OnReset keeps a copy that OnCancel can put back. OnOK and OnCancel both finish in End,
 * after which further OK, Cancel and Reset calls are ignored. The remaining functions are
 * stateless: they take the present values and return the adjusted ones.
 */
#include "mainwnd/rules/set_page_rules.h"

#include <algorithm>

#include "app/language.h"
#include "app/message_box.h"
#include "app/signals.h"

std::vector<SettingsPageEntry> SettingsPageList(const FeatureSwitches& switches) {
  std::vector<SettingsPageEntry> pages{
      {SettingsPageKind::General, MessageId("General"), 104},
      {SettingsPageKind::Interface, MessageId("UI Settings"), 3092},
      {SettingsPageKind::NetPhone, MessageId("IP Phone"), 3083},
      {SettingsPageKind::RingRec, MessageId("Voice and Rings"), 3084},
  };
  if (switches.vipFakeBusy) pages.push_back({SettingsPageKind::VipMode, MessageId("VIP Mode"), 3093});
  pages.push_back({SettingsPageKind::Storage, MessageId("Storage and Backup"), 3086});
  if (switches.smsStore) pages.push_back({SettingsPageKind::Sms, MessageId("Telecom Service"), 3085});
  if (switches.encrypt) pages.push_back({SettingsPageKind::SysSafe, MessageId("Data Encryption"), 3087});
  pages.push_back({SettingsPageKind::About, MessageId("About"), 3082});
  return pages;
}

// With 7 pages, -1 gives 6 - (0 % 7) = 6, -7 gives 6 - 6 = 0, and -8 wraps round to 6 again. The
// final min acts on indexes past the end, so 9 gives 6.
int NormalizePageIndex(int index, int count) {
  if (count <= 0) return -1;
  if (index < 0) index = count - 1 - ((-index - 1) % count);
  return std::min(index, count - 1);
}

SettingsDialogController::SettingsDialogController(ISettingsDialogFace& face, SettingsRecord& record)
    : face_(face), record_(record) {
  // The lambda holds this; the scoped connection is a member and disconnects when the controller
  // is destroyed, so the signal can't reach a dead object.
  soundRemoved_ = SoundFileRemovedSignal().connect([this](const std::wstring& name) { OnSoundFileRemoved(name); });
}

SettingsDialogController::~SettingsDialogController() = default;

void SettingsDialogController::SetPages(std::vector<ISettingsPage*> pages) { pages_ = std::move(pages); }

void SettingsDialogController::SelectPage(int index) {
  if (index == current_ || index < 0 || index >= PageCount()) return;
  const int previous = current_;
  // Current first: the list's own selection notice comes back here as a selection of the shown
  // page.
  current_ = index;
  face_.ShowPage(index, previous);
}

void SettingsDialogController::ReloadAllPages() {
  for (ISettingsPage* page : pages_) page->Load();
}

void SettingsDialogController::OnOK() {
  if (ended_) return;
  for (int i = 0; i < PageCount(); ++i) {
    if (!pages_[i]->Apply()) {
      SelectPage(i);
      return;
    }
    // The check runs after each Apply rather than once at the end, so the page shown is the first
    // one after which the record fails. Values applied by that page and the ones before it stay in
    // the live record.
    const std::wstring problem = record_.ValidateNationArea();
    if (!problem.empty()) {
      SelectPage(i);
      ShowMessageBox(nullptr, problem, Translate("Error"), msgbox::kOk | msgbox::kIconError);
      return;
    }
  }
  // Once every page is accepted a Reset can't be undone any more, so the copy goes before the
  // settings are announced.
  copy_.reset();
  SettingsChangedSignal()();
  MarkSettingsModified();
  End(msgbox::kIdOk);
}

void SettingsDialogController::OnCancel() {
  if (ended_) return;
  // The copy goes back before the check below, so what is checked and announced is the restored
  // record.
  if (copy_) {
    record_ = *copy_;
    copy_.reset();
    MarkSettingsModified();
  }
  // This runs without a Reset too, because an OK that a page refused may already have changed the
  // record. A failing check withholds the announcement but doesn't keep the dialog open.
  if (record_.ValidateNationArea().empty()) SettingsChangedSignal()();
  End(msgbox::kIdCancel);
}

void SettingsDialogController::OnReset() {
  if (ended_) return;
  const int answer = ShowMessageBox(nullptr, Translate("Are you sure to reset settings?"), Translate("Reset Settings"),
                                    msgbox::kYesNo | msgbox::kIconQuestion | msgbox::kDefButton2);
  if (answer != msgbox::kIdYes) return;
  // A second Reset keeps the first copy; copying again would save the defaults and lose the user's
  // own settings.
  if (!copy_) copy_ = record_;
  record_.ResetToDefaults();
  // Without the reload the controls would still show the old values, and the next OK would apply
  // them over the defaults.
  ReloadAllPages();
}

// After a Reset the change is called twice, on two different records, so it must not depend on
// running once.
void SettingsDialogController::WriteNow(const std::function<void(SettingsRecord&)>& change) {
  change(record_);
  if (copy_) change(*copy_);
}

// Without this, a Cancel after a Reset would bring back the name of a sound file that is gone.
void SettingsDialogController::OnSoundFileRemoved(const std::wstring& fileName) {
  // The live record follows the signal by itself.
  if (copy_) copy_->ReplaceRemovedSound(fileName, DefaultToneName);
}

void SettingsDialogController::End(int result) {
  // Set before the face is called, so an OK or Cancel arriving while the dialog closes returns at
  // once.
  ended_ = true;
  face_.EndDialog(result);
}

// Ticking the card while the small window is chosen gives main window and card without the small
// window. Unticking the small window or the card changes nothing else, so all three may end up
// off.
IncomingDisplayChoice CoupleIncomingDisplay(IncomingDisplayChoice s, IncomingDisplayBox clicked) {
  switch (clicked) {
    case IncomingDisplayBox::MainWindow:
      if (s.mainWindow)
        s.smallWindow = false;
      else
        s.card = false;
      break;
    case IncomingDisplayBox::SmallWindow:
      if (s.smallWindow) s.mainWindow = s.card = false;
      break;
    case IncomingDisplayBox::Card:
      if (s.card) {
        s.mainWindow = true;
        s.smallWindow = false;
      }
      break;
  }
  return s;
}

// A click clears the other route even when it unticks its own box, so both can be off. The
// mouseCtrl value itself is kept; just its availability changes.
CaptureChoice CoupleCapture(CaptureChoice s, CaptureBox clicked) {
  if (clicked == CaptureBox::Mouse) {
    s.hotKey = false;
    s.ctrlEnabled = s.mouse;
  } else {
    s.mouse = false;
    s.ctrlEnabled = false;
  }
  return s;
}

uint32_t StepInsideLength(uint32_t length, int delta) {
  return static_cast<uint32_t>(StepUpDown(length, delta, kInsideLengthMin, kInsideLengthMax));
}

// The bound is compared before stepping, so neither 0 nor the largest value wraps. The clamp then
// pulls in values that started outside: with 1 to 8, a value of 20 stepped down becomes 19 and
// then 8. The size of delta is ignored, and low must not exceed high.
uint64_t StepUpDown(uint64_t value, int delta, uint64_t low, uint64_t high) {
  if (delta < 0)
    value = value >= high ? high : value + 1;
  else
    value = value <= low ? low : value - 1;
  return std::clamp(value, low, high);
}

bool HasMainButton(const std::vector<std::wstring>& buttons, const std::wstring& name) {
  return std::find(buttons.begin(), buttons.end(), name) != buttons.end();
}

const std::vector<uint32_t>& RingVolumeSteps() {
  static const std::vector<uint32_t> steps{15, 32, 60, 80};
  return steps;
}

int NearestRingVolumeStep(uint32_t percent) {
  const std::vector<uint32_t>& steps = RingVolumeSteps();
  // The binary search needs the steps in ascending order. For 45 it finds 60; 32 is 13 away and 60
  // is 15, so position 1 wins. For 46 both are 14 away and position 2 stays.
  const auto above = std::lower_bound(steps.begin(), steps.end(), percent);
  if (above == steps.end()) return static_cast<int>(steps.size()) - 1;
  const int index = static_cast<int>(above - steps.begin());
  // The index test comes first because a percentage of 15 or less has no step before it.
  if (index > 0 && percent - steps[index - 1] < *above - percent) return index - 1;
  return index;
}
