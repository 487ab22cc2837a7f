#pragma once
// The "Voice and Rings" page: the handset ring (file and volume, with a preview through the
// handset), the PC answering (rings before answering, greeting, message length), the call
// recording mode, the minimum recording length and the recordings folder.
#include <QSlider>

#include <boost/signals2/connection.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "mainwnd/settings/set_page.h"
#include "platform/msgwin/msgwin.h"

class CLimitedEdit;
class CLinkBtn;
class QCheckBox;
class QEvent;
class QLineEdit;
class QRadioButton;
class SkinnedButton;

// The recordings folder as the page stores it: "/" added to a non-empty folder that lacks it; the
// legacy value "VoiceRec" (the default folder) stays as it is.
std::wstring RecordingFolderSetting(const std::wstring& typed);
// A folder the page may store: empty, "VoiceRec" or an absolute path.
bool IsStorableRecordingFolder(const std::wstring& typed);
// An up-down step of a number field: a negative delta adds one, any other takes one, held in range.
uint32_t StepWithin(uint32_t value, int delta, uint32_t minimum, uint32_t maximum);

class CSetPageRingRecPage : public CSetPage {
 public:
  static constexpr int kTemplateId = 3084;
  static constexpr int kUseRing = 1150, kRingFile = 1194, kRingMore = 1077, kVolume = 3095, kSoundPanel = 1034;
  static constexpr int kUseMemo = 1151, kRingCount = 1215, kRingCountSpin = 3062, kMemoLength = 3044,
                       kMemoLengthSpin = 3061, kUseGreeting = 3029, kGreeting = 1193, kGreetingMore = 3013;
  static constexpr int kMinRecord = 1219, kMinRecordSpin = 1310;
  static constexpr int kModeNormal = 3054, kModeAuto = 3055, kModeForced = 3056, kModeDisabled = 3057;
  static constexpr int kFolder = 1196, kFolderMore = 1079;
  static constexpr int kRingGroup = 1405, kRecordGroup = 1407, kMemoGroup = 1406;
  static constexpr uint32_t kRingCountMin = 2, kRingCountMax = 15, kMemoLengthMin = 5, kMemoLengthMax = 3000,
                            kMinRecordMin = 2, kMinRecordMax = 59;
  static constexpr uintptr_t kPreviewTimer = 0;
  static constexpr uint32_t kPreviewDelayMs = 100;

  // The volume slider: losing the focus or the mouse tells the page, as a release would.
  class VolumeCtrl : public QSlider {
   public:
    VolumeCtrl(CSetPageRingRecPage* page);

   protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

   private:
    CSetPageRingRecPage* page_;
  };

  explicit CSetPageRingRecPage(const SettingsDialogContext& context);
  ~CSetPageRingRecPage() override;

  bool Load() override;
  bool Apply() override;
  void UpdateData(bool save) override;

  // The slider's notices: a move that ended, and a release (also on losing the focus).
  void OnSliderScroll();
  void OnSliderReleased();
  void OnPreviewTimer();
  uint32_t OnSelfUsingStatus(const SelfUsingStatus& status);
  // A click on a recording-mode radio button (the button already shows the click).
  void OnModeClicked(int id);
  void OnUpDown(int spinId, int delta);
  void OnRingMore();
  void OnGreetingMore();
  void OnFolderMore();

  bool PreviewAsked() const { return preview_; }
  int ModeIndex() const { return modeIndex_; }
  std::optional<uint32_t> SavedVolume() const { return savedVolume_; }

 protected:
  void OnInitDialog() override;
  bool event(QEvent* event) override;

 private:
  struct Values {
    bool useRing = false, useMemo = false, useGreeting = false;
    std::wstring ringFile, greeting, folder;
    uint32_t ringCount = 0, memoLength = 0, minRecord = 0;
    int step = 0;
  };
  template <typename T = QWidget>
  T* Control(int id) const {
    return findChild<T*>(QString::number(id), Qt::FindDirectChildrenOnly);
  }
  Logic::Phone::Driver::DeviceCapability Capability() const;
  void CapabilityGroups();
  void CheckRules();
  void SelectMode(int index);
  int CheckedMode() const;
  void OnSoundFileRemoved(const std::wstring& name);
  // Tells, once for each folder, that a chosen recordings folder takes no recordings (not the
  // user's alone): why, and where they go instead.
  void WarnOfFolder(const std::wstring& folder);
  uint32_t StepPercent() const;
  LindroCenter& Center() const;

  SettingsDialogContext context_;
  Values values_;
  int modeIndex_ = 0;
  QRadioButton* selectedMode_ = nullptr;
  bool preview_ = false;
  bool moved_ = false;
  std::optional<uint32_t> savedVolume_;
  std::wstring warnedFolder_;
  VolumeCtrl* volume_;
  CLinkBtn* soundPanel_;
  std::unique_ptr<platform::msgwin::MessageWindow> timers_;
  boost::signals2::scoped_connection status_;
  boost::signals2::scoped_connection soundRemoved_;
};
