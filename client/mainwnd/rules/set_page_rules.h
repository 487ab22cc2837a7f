#pragma once
// The rules of the system settings dialog and of its General and UI Settings pages, without
// windows: which pages the dialog holds, which page an index names, what OK, Cancel, Close and
// Reset do to the settings record, and how the General page's check boxes hold each other.
#include <boost/signals2/connection.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/language.h"
#include "app/settings.h"
#include "mainwnd/rules/main_dialog_rules.h"

// The pages in the order the dialog lists them.
enum class SettingsPageKind { General, Interface, NetPhone, RingRec, VipMode, Storage, Sms, SysSafe, About };

struct SettingsPageEntry {
  SettingsPageKind kind;
  TextId title;
  int templateId;
};

// The pages present for the main window's feature switches, in list order.
std::vector<SettingsPageEntry> SettingsPageList(const FeatureSwitches& switches);

// The page an index names among count pages: a negative index counts from the end (as often as
// needed), an index past the end names the last page. -1 when there are no pages.
int NormalizePageIndex(int index, int count);

// What the dialog's rules need of a page.
class ISettingsPage {
 public:
  virtual ~ISettingsPage() = default;
  // The page's controls into the live record; false refuses the dialog's OK.
  virtual bool Apply() = 0;
  // The live record into the page's controls; whether that succeeded.
  virtual bool Load() = 0;
};

// What the rules need of the dialog's window.
class ISettingsDialogFace {
 public:
  virtual ~ISettingsDialogFace() = default;
  // Hides the page at previous (-1: none), shows the page at index, hands it the dialog's close
  // and selects it in the list.
  virtual void ShowPage(int index, int previous) = 0;
  // Ends the modal run with the result (msgbox::kIdOk or kIdCancel).
  virtual void EndDialog(int result) = 0;
};

// OK, Cancel (and Close), Reset and page selection on the live settings record.
//
// Before the first Reset of a run the record is copied; a Cancel or Close after a Reset puts that
// copy back and marks the settings modified, so that a cancelled Reset never reaches the file.
// Without a Reset, Cancel undoes nothing: what OK applied before a page refused, and what pages
// wrote at once, stays. The copy lives in memory only and goes with the controller.
class SettingsDialogController {
 public:
  SettingsDialogController(ISettingsDialogFace& face, SettingsRecord& record);
  ~SettingsDialogController();
  SettingsDialogController(const SettingsDialogController&) = delete;
  SettingsDialogController& operator=(const SettingsDialogController&) = delete;

  // Pages are not owned; set once before the first selection.
  void SetPages(std::vector<ISettingsPage*> pages);
  int PageCount() const { return static_cast<int>(pages_.size()); }
  int CurrentPage() const { return current_; }

  // Shows the page (nothing for the shown page or an index outside the list).
  void SelectPage(int index);
  // Load on every page in list order.
  void ReloadAllPages();

  // Apply of every page in order, each followed by the nation and area check; the first refusal
  // or problem shows its page (a problem also its text under "Error") and the dialog stays.
  // Otherwise the settings are announced, marked modified and the dialog ends with OK.
  void OnOK();
  // Cancel and Close: after a Reset the record before it comes back (marked modified); the
  // record is announced when its nation and area pass the check; the dialog ends with Cancel.
  void OnCancel();
  // Asks first; on Yes the record takes its defaults (kept fields aside) and every page reloads.
  // Nothing is marked or announced.
  void OnReset();

  // A change that a page writes at once: made on the live record and, after a Reset, on the copy
  // too, so that a Cancel keeps it.
  void WriteNow(const std::function<void(SettingsRecord&)>& change);

  bool HoldsCopy() const { return copy_.has_value(); }
  bool Ended() const { return ended_; }

 private:
  void OnSoundFileRemoved(const std::wstring& fileName);
  void End(int result);

  ISettingsDialogFace& face_;
  SettingsRecord& record_;
  std::vector<ISettingsPage*> pages_;
  int current_ = -1;
  bool ended_ = false;
  std::optional<SettingsRecord> copy_;
  boost::signals2::scoped_connection soundRemoved_;
};

// The three incoming-call display choices of the General page.
struct IncomingDisplayChoice {
  bool mainWindow = false;
  bool smallWindow = false;
  bool card = false;
  bool operator==(const IncomingDisplayChoice&) const = default;
};
enum class IncomingDisplayBox { MainWindow, SmallWindow, Card };
// The choices after a click on box, given the boxes as they stand right after the click: the main
// and the small window are never both chosen, and the card needs the main window.
IncomingDisplayChoice CoupleIncomingDisplay(IncomingDisplayChoice state, IncomingDisplayBox clicked);

// The screen capture choices of the General page; ctrlEnabled is whether the Ctrl option may be
// changed.
struct CaptureChoice {
  bool mouse = false;
  bool mouseCtrl = false;
  bool hotKey = false;
  bool ctrlEnabled = false;
  bool operator==(const CaptureChoice&) const = default;
};
enum class CaptureBox { Mouse, HotKey };
// Mouse capture and the hot key exclude each other; the Ctrl option follows mouse capture.
CaptureChoice CoupleCapture(CaptureChoice state, CaptureBox clicked);

// The inside-line length after the up-down control's notice: a negative delta (the up arrow)
// adds one, any other subtracts one, held within 1 to 8.
inline constexpr uint32_t kInsideLengthMin = 1;
inline constexpr uint32_t kInsideLengthMax = 8;
uint32_t StepInsideLength(uint32_t length, int delta);
// The same for any up-down control: the result stays within [low, high].
uint64_t StepUpDown(uint64_t value, int delta, uint64_t low, uint64_t high);

// Whether the main-button list ([Functions] MainButtons) holds the name exactly.
bool HasMainButton(const std::vector<std::wstring>& buttons, const std::wstring& name);

// The handset ring's volume steps in percent, in slider order.
const std::vector<uint32_t>& RingVolumeSteps();
// The slider position of the step nearest to a stored percentage: the first step not below it, or
// the one before when that is strictly nearer (a tie goes up); above the last step, the last.
int NearestRingVolumeStep(uint32_t percent);
