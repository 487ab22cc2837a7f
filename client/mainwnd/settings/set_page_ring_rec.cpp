/*
 * Runs the page for the handset ring, answering on the PC and recording. values_ stands between
 * the settings record and the controls: Load fills it, UpdateData moves it either way, and Apply
 * checks it and writes the record. What can be edited depends on the device's capabilities first
 * and the check boxes second, so CapabilityGroups has to run before CheckRules. Moving the volume
 * slider starts a delayed preview: a timer asks for playback, and OnSelfUsingStatus plays the ring
 * file when the status arrives and restores the volume afterwards.
 */
#include "mainwnd/settings/set_page_ring_rec.h"

#include <QCheckBox>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalBlocker>

#include <algorithm>

#include "app/file_picker.h"
#include "app/funccfg.h"
#include "app/language.h"
#include "app/message_box.h"
#include "app/password_gates.h"
#include "app/settings.h"
#include "app/signals.h"
#include "media/lindro_center.h"
#include "media/records/recording_folder_notice.h"
#include "media/records/recording_manager.h"
#include "media/records/ring_tone_library.h"
#include "platform/codepage/codepage.h"
#include "shell/main_window_port.h"
#include "ui/link_button.h"
#include "ui/skinned_button.h"
#include "ui/skinned_edit.h"
#include "ui/translated_text.h"

namespace mw = platform::msgwin;

namespace {

constexpr int kRingTone = 0, kGreetingTone = 3;
// The position in this table is the mode index that SelectMode, CheckedMode and Apply share: 0
// normal, 1 automatic, 2 forced, 3 disabled.
constexpr int kModeIds[] = {CSetPageRingRecPage::kModeNormal, CSetPageRingRecPage::kModeAuto,
                            CSetPageRingRecPage::kModeForced, CSetPageRingRecPage::kModeDisabled};
constexpr wchar_t kLegacyFolder[] = L"VoiceRec";

bool SameIgnoringCase(const std::wstring& a, const std::wstring& b) {
  return a.size() == b.size() && platform::codepage::UpperWide(a) == platform::codepage::UpperWide(b);
}

// Empty text, a sign or letters, or a number too large for 32 bits, such as 4294967296, gives the
// fallback, so a half-typed field does not disturb the last good value.
uint32_t ParseOr(const QString& text, uint32_t fallback) {
  bool ok = false;
  const qulonglong value = text.trimmed().toULongLong(&ok, 10);
  return ok && value <= UINT32_MAX ? static_cast<uint32_t>(value) : fallback;
}

}  // namespace

// Gives a path its closing slash: "/home/rec" becomes "/home/rec/". An empty text and the legacy
// name pass unchanged, as does a path that already ends in a slash, so applying it twice does no
// harm.
std::wstring RecordingFolderSetting(const std::wstring& typed) {
  if (typed.empty() || typed == kLegacyFolder || typed.back() == L'/') return typed;
  return typed + L"/";
}

// Accepts an empty text, the legacy name or an absolute path; "rec/calls" is refused.
bool IsStorableRecordingFolder(const std::wstring& typed) {
  return typed.empty() || typed == kLegacyFolder || typed.front() == L'/';
}

// Only the sign of delta counts: below zero adds one, anything else takes one away. The sum is
// made in 64 bits so that 0 - 1 is -1 and clamps to the minimum instead of wrapping round. A value
// already out of range lands on the nearer limit: 20 stepped within 1 to 9 gives 9.
uint32_t StepWithin(uint32_t value, int delta, uint32_t minimum, uint32_t maximum) {
  const int64_t next = static_cast<int64_t>(value) + (delta < 0 ? 1 : -1);
  return static_cast<uint32_t>(std::clamp<int64_t>(next, minimum, maximum));
}

CSetPageRingRecPage::VolumeCtrl::VolumeCtrl(CSetPageRingRecPage* page) : QSlider(Qt::Horizontal, page), page_(page) {}

// The base class goes first: letting go of the handle emits sliderReleased, which schedules the
// new preview, and only then is the one still playing stopped.
void CSetPageRingRecPage::VolumeCtrl::mouseReleaseEvent(QMouseEvent* event) {
  QSlider::mouseReleaseEvent(event);
  page_->OnSliderReleased();
}

// Leaving the slider, by the Tab key for instance, also stops a preview that is under way.
void CSetPageRingRecPage::VolumeCtrl::focusOutEvent(QFocusEvent* event) {
  QSlider::focusOutEvent(event);
  page_->OnSliderReleased();
}

CSetPageRingRecPage::CSetPageRingRecPage(const SettingsDialogContext& context)
    : CSetPage(kTemplateId), context_(context) {
  resize(470, 360);
  auto label = [&](TextId text, int x, int y, int width) { Place(new QLabel(Text(text), this), -1, x, y, width); };
  // Places a number field with its arrows directly to the right. The arrows report under their own
  // id, by which OnUpDown picks the value to step.
  auto number = [&](int id, int spinId, int x, int y, int width) {
    Place(new CLimitedEdit(this), id, x, y, width);
    Place(new UpDownControl(this, [this, spinId](int delta) { OnUpDown(spinId, delta); }), spinId, x + width, y, 16);
  };
  auto more = [&](int id, int x, int y) {
    auto* button = new SkinnedButton(L"button", Text("More"), this);
    Place(button, id, x, y, 60, 24);
    return button;
  };

  Place(new QGroupBox(Text("Handset ring"), this), kRingGroup, 6, 2, 458, 100);
  Place(new QCheckBox(Text("Ring the handset with a tone of my own"), this), kUseRing, 16, 20, 440);
  label(MessageId("Ring:"), 16, 46, 90);
  Place(new QLineEdit(this), kRingFile, 110, 46, 252, 22);
  auto* ringMore = more(kRingMore, 370, 45);
  label(MessageId("Volume:"), 16, 74, 90);
  volume_ = new VolumeCtrl(this);
  Place(volume_, kVolume, 110, 74, 180);
  soundPanel_ = new CLinkBtn(this);
  Place(soundPanel_, kSoundPanel, 300, 74, 150);

  Place(new QGroupBox(Text("Answering on the PC"), this), kMemoGroup, 6, 106, 458, 102);
  Place(new QCheckBox(Text("Answer calls on the PC"), this), kUseMemo, 16, 124, 200);
  label(MessageId("Rings before answering:"), 226, 124, 160);
  number(kRingCount, kRingCountSpin, 390, 124, 40);
  Place(new QCheckBox(Text("Greeting:"), this), kUseGreeting, 16, 152, 90);
  Place(new QLineEdit(this), kGreeting, 110, 152, 252, 22);
  auto* greetingMore = more(kGreetingMore, 370, 151);
  label(MessageId("Message length (seconds):"), 16, 180, 180);
  number(kMemoLength, kMemoLengthSpin, 200, 180, 50);

  Place(new QGroupBox(Text("Recording"), this), kRecordGroup, 6, 212, 458, 142);
  label(MessageId("Minimum recording length (seconds):"), 16, 230, 230);
  number(kMinRecord, kMinRecordSpin, 250, 230, 40);
  Place(new QRadioButton(Text("Record when asked"), this), kModeNormal, 16, 256, 210);
  Place(new QRadioButton(Text("Record every call"), this), kModeAuto, 236, 256, 220);
  Place(new QRadioButton(Text("Recording forced"), this), kModeForced, 16, 280, 210);
  Place(new QRadioButton(Text("Recording disabled"), this), kModeDisabled, 236, 280, 220);
  label(MessageId("Recordings folder:"), 16, 310, 120);
  Place(new QLineEdit(this), kFolder, 140, 310, 222, 22);
  auto* folderMore = more(kFolderMore, 370, 309);

  // The sound names cannot be typed; they come from the record, the sound chooser or the default
  // tones.
  for (QLineEdit* edit : {Control<QLineEdit>(kRingFile), Control<QLineEdit>(kGreeting)}) edit->setReadOnly(true);
  connect(Control<QCheckBox>(kUseRing), &QCheckBox::clicked, this, [this] {
    UpdateData(true);
    CheckRules();
  });
  connect(Control<QCheckBox>(kUseMemo), &QCheckBox::clicked, this, [this] {
    UpdateData(true);
    CheckRules();
  });
  connect(ringMore, &QAbstractButton::clicked, this, [this] { OnRingMore(); });
  connect(greetingMore, &QAbstractButton::clicked, this, [this] { OnGreetingMore(); });
  connect(folderMore, &QAbstractButton::clicked, this, [this] { OnFolderMore(); });
  // The sound panel of the desktop has no counterpart here: the button stays hidden and does nothing.
  for (int id : kModeIds)
    connect(Control<QRadioButton>(id), &QAbstractButton::clicked, this, [this, id] { OnModeClicked(id); });
  // While the handle is dragged each change is passed over and sliderReleased below does the work
  // once. Keys and clicks beside the handle change the value with the slider not down, so they are
  // taken here.
  connect(volume_, &QSlider::valueChanged, this, [this] {
    if (!volume_->isSliderDown()) OnSliderScroll();
  });
  connect(volume_, &QSlider::sliderReleased, this, [this] { OnSliderScroll(); });

  // Without a message loop on this thread timers_ stays null, and moving the slider then starts no
  // preview.
  if (mw::MessageLoop* loop = mw::MessageLoop::Current())
    timers_ = std::make_unique<mw::MessageWindow>(*loop, [this](mw::MessageId message, mw::WParam wparam, mw::LParam) {
      if (message == mw::kTimerMessage && wparam == kPreviewTimer) OnPreviewTimer();
      return mw::LResult{0};
    });
  soundRemoved_ = SoundFileRemovedSignal().connect([this](const std::wstring& name) { OnSoundFileRemoved(name); });
  RegisterWithMainWindow(context_.mainWindow);
}

CSetPageRingRecPage::~CSetPageRingRecPage() {
  // Asked while status_ is still connected, so that a status sent from within the call can still
  // put the saved volume back. The connections and the timer window go next, since their callbacks
  // hold this page.
  if (preview_ && context_.wantPlayStop) context_.wantPlayStop();
  status_.disconnect();
  soundRemoved_.disconnect();
  timers_.reset();
}

void CSetPageRingRecPage::OnInitDialog() {
  CSetPage::OnInitDialog();
  Load();
  UnskinButton(kSoundPanel);
  soundPanel_->SetNoBorder(true);
  soundPanel_->hide();
  for (int id : {kGreetingMore, kRingMore, kFolderMore})
    if (SkinnedButton* button = GetSkinnedButton(id)) button->SetSkinKey(L"More");
  // The slider holds a position in the table of volume steps, not a percentage; StepPercent
  // translates it.
  volume_->setRange(0, static_cast<int>(RingVolumeSteps().size()) - 1);
  volume_->setPageStep(1);
  Control<CLimitedEdit>(kRingCount)->SetNumberRange(kRingCountMin, kRingCountMax);
  Control<CLimitedEdit>(kMemoLength)->SetNumberRange(kMemoLengthMin, kMemoLengthMax);
  Control<CLimitedEdit>(kMinRecord)->SetNumberRange(kMinRecordMin, kMinRecordMax);
  // The two modes are only hidden, so a stored forced or disabled mode stays selected and is kept
  // by Apply until the user picks another.
  if (!context_.switches.encrypt) {
    Control<QRadioButton>(kModeForced)->hide();
    Control<QRadioButton>(kModeDisabled)->hide();
  }
  UpdateData(false);
  // This enables whole groups, including fields that Load's CheckRules had just disabled, so
  // CheckRules has to follow again.
  CapabilityGroups();
  CheckRules();
  if (context_.connectStatus)
    status_ = context_.connectStatus([this](const SelfUsingStatus& status) { return OnSelfUsingStatus(status); });
}

bool CSetPageRingRecPage::Load() {
  const SettingsRecord& record = CurrentSettings();
  values_.useRing = record.sp_usefring;
  values_.useMemo = record.sp_usememo;
  values_.useGreeting = record.sp_usefrmemomusic;
  values_.ringCount = record.sp_memoringcount;
  values_.memoLength = record.sp_dwmemoreclen;
  values_.minRecord = record.sp_dwminrec;
  // An empty name in the record is shown as the default tone, and Apply then stores that name.
  values_.greeting = record.sp_defmemomusic.empty() ? DefaultToneName(kGreetingTone) : record.sp_defmemomusic;
  values_.ringFile = record.sp_deffringmusic.empty() ? DefaultToneName(kRingTone) : record.sp_deffringmusic;
  values_.folder = RecordingFolderSetting(record.sp_voicerecfolder);
  // If the record has several flags set, the first in this order wins: forced and disabled
  // together give index 2.
  SelectMode(record.sp_autorecord ? 1 : record.sp_forcerecord ? 2 : record.sp_disablerecord ? 3 : 0);
  values_.step = NearestRingVolumeStep(record.sp_customringvolumepercent);
  UpdateData(false);
  CheckRules();
  return true;
}

void CSetPageRingRecPage::SelectMode(int index) {
  if (selectedMode_) selectedMode_->setChecked(false);
  modeIndex_ = index;
  selectedMode_ = Control<QRadioButton>(kModeIds[index]);
  selectedMode_->setChecked(true);
}

// Gives -1 when no button is checked; Apply then keeps the index last set by SelectMode.
int CSetPageRingRecPage::CheckedMode() const {
  for (int i = 0; i < 4; ++i)
    if (Control<QRadioButton>(kModeIds[i])->isChecked()) return i;
  return -1;
}

void CSetPageRingRecPage::UpdateData(bool save) {
  if (save) {
    values_.useRing = Control<QCheckBox>(kUseRing)->isChecked();
    values_.useMemo = Control<QCheckBox>(kUseMemo)->isChecked();
    values_.useGreeting = Control<QCheckBox>(kUseGreeting)->isChecked();
    values_.ringFile = Control<QLineEdit>(kRingFile)->text().toStdWString();
    values_.greeting = Control<QLineEdit>(kGreeting)->text().toStdWString();
    values_.folder = Control<QLineEdit>(kFolder)->text().toStdWString();
    // A number that cannot be read leaves the previous one in values_. Apply therefore reads the
    // three fields again with the stricter ExchangeNumber.
    values_.ringCount = ParseOr(Control<QLineEdit>(kRingCount)->text(), values_.ringCount);
    values_.memoLength = ParseOr(Control<QLineEdit>(kMemoLength)->text(), values_.memoLength);
    values_.minRecord = ParseOr(Control<QLineEdit>(kMinRecord)->text(), values_.minRecord);
    values_.step = volume_->value();
    return;
  }
  Control<QCheckBox>(kUseRing)->setChecked(values_.useRing);
  Control<QCheckBox>(kUseMemo)->setChecked(values_.useMemo);
  Control<QCheckBox>(kUseGreeting)->setChecked(values_.useGreeting);
  Control<QLineEdit>(kRingFile)->setText(QString::fromStdWString(values_.ringFile));
  Control<QLineEdit>(kGreeting)->setText(QString::fromStdWString(values_.greeting));
  Control<QLineEdit>(kFolder)->setText(QString::fromStdWString(values_.folder));
  Control<QLineEdit>(kRingCount)->setText(QString::number(values_.ringCount));
  Control<QLineEdit>(kMemoLength)->setText(QString::number(values_.memoLength));
  Control<QLineEdit>(kMinRecord)->setText(QString::number(values_.minRecord));
  // Setting the value would otherwise raise valueChanged and lead through OnSliderScroll to a
  // preview nobody asked for.
  const QSignalBlocker quiet(volume_);
  volume_->setValue(values_.step);
}

bool CSetPageRingRecPage::Apply() {
  UpdateData(true);
  // The numbers go into locals and the folder is checked before the record is first written, so a
  // refused entry leaves the whole record as it was.
  uint32_t ringCount = 0, memoLength = 0, minRecord = 0;
  if (!ExchangeNumber(Control(kRingCount), Control<QLineEdit>(kRingCount)->text(), ringCount) ||
      !ExchangeNumber(Control(kMemoLength), Control<QLineEdit>(kMemoLength)->text(), memoLength) ||
      !ExchangeNumber(Control(kMinRecord), Control<QLineEdit>(kMinRecord)->text(), minRecord))
    return false;
  if (!IsStorableRecordingFolder(values_.folder)) {
    ShowMessageBox(nullptr, Translate("The recordings folder must be a full path beginning with \"/\"."),
                   Translate("Error"), msgbox::kOk | msgbox::kIconError);
    Control(kFolder)->setFocus(Qt::OtherFocusReason);
    return false;
  }
  SettingsRecord& record = CurrentSettings();
  // A folder typed in is kept as typed; the user hears where recordings go meanwhile.
  if (RecordingFolderSetting(values_.folder) != record.sp_voicerecfolder)
    WarnOfFolder(RecordingFolderSetting(values_.folder));
  record.sp_usefrmemomusic = values_.useGreeting;
  record.sp_usememo = values_.useMemo;
  record.sp_memoringcount = ringCount;
  record.sp_dwminrec = minRecord;
  record.sp_dwmemoreclen = memoLength;
  record.sp_voicerecfolder = RecordingFolderSetting(values_.folder);
  if (const int checked = CheckedMode(); checked >= 0) modeIndex_ = checked;
  // At most one of the three flags ends up set; index 0 clears them all.
  record.sp_autorecord = modeIndex_ == 1;
  record.sp_forcerecord = modeIndex_ == 2;
  record.sp_disablerecord = modeIndex_ == 3;
  record.sp_defmemomusic = values_.greeting;
  record.sp_usefring = values_.useRing;
  record.sp_deffringmusic = values_.ringFile;
  record.sp_customringvolumepercent = StepPercent();
  return true;
}

// The position is clamped to the table before it is used. The table must have at least one entry.
uint32_t CSetPageRingRecPage::StepPercent() const {
  const std::vector<uint32_t>& steps = RingVolumeSteps();
  return steps[static_cast<size_t>(std::clamp(volume_->value(), 0, static_cast<int>(steps.size()) - 1))];
}

Logic::Phone::Driver::DeviceCapability CSetPageRingRecPage::Capability() const {
  return context_.deviceCapability ? context_.deviceCapability() : Logic::Phone::Driver::DeviceCapability{};
}

// The ring needs playback on the handset, recording needs capture from the line, and answering
// needs both playback to the line and capture from it.
void CSetPageRingRecPage::CapabilityGroups() {
  const auto capability = Capability();
  for (QWidget* control : GetControlsInside(kRingGroup)) control->setEnabled(capability.hasSelfPlayback);
  for (QWidget* control : GetControlsInside(kRecordGroup)) control->setEnabled(capability.hasLineCapture);
  const bool answering = capability.hasLinePlayback && capability.hasLineCapture;
  for (QWidget* control : GetControlsInside(kMemoGroup)) control->setEnabled(answering);
}

// Narrows what CapabilityGroups allowed: a field is enabled only when its box is checked and the
// device can do the work, so a checked box without the capability still leaves its fields
// disabled. The greeting's name and button follow the answering box, not the greeting box.
void CSetPageRingRecPage::CheckRules() {
  const auto capability = Capability();
  const bool ring = Control<QCheckBox>(kUseRing)->isChecked() && capability.hasSelfPlayback;
  for (int id : {kRingFile, kRingMore, kVolume}) Control(id)->setEnabled(ring);
  const bool memo =
      Control<QCheckBox>(kUseMemo)->isChecked() && capability.hasLinePlayback && capability.hasLineCapture;
  for (int id : {kRingCount, kRingCountSpin, kMemoLength, kMemoLengthSpin, kGreeting, kGreetingMore})
    Control(id)->setEnabled(memo);
}

void CSetPageRingRecPage::OnModeClicked(int id) {
  QRadioButton* clicked = Control<QRadioButton>(id);
  // A click on the mode already selected ends here, so it does not ask for access again.
  if (clicked == selectedMode_) {
    clicked->setChecked(true);
    return;
  }
  // With no access check in the context the change is granted. The record is not changed in either
  // case; Apply stores the mode.
  const bool granted = !context_.checkAccess || context_.checkAccess(kOperationRecordingMode, this);
  if (granted) {
    selectedMode_ = clicked;
    return;
  }
  // On refusal the earlier mode is checked again and gets the focus back.
  clicked->setChecked(false);
  selectedMode_->setChecked(true);
  selectedMode_->setFocus(Qt::OtherFocusReason);
}

void CSetPageRingRecPage::OnUpDown(int spinId, int delta) {
  // Collects what is on the screen first, since the push at the end rewrites all fields and would
  // otherwise lose other unsaved entries. A typed 5 with the up arrow thus becomes 6, if the range
  // allows it.
  UpdateData(true);
  switch (spinId) {
    case kRingCountSpin:
      values_.ringCount = StepWithin(values_.ringCount, delta, kRingCountMin, kRingCountMax);
      break;
    case kMemoLengthSpin:
      values_.memoLength = StepWithin(values_.memoLength, delta, kMemoLengthMin, kMemoLengthMax);
      break;
    case kMinRecordSpin:
      values_.minRecord = StepWithin(values_.minRecord, delta, kMinRecordMin, kMinRecordMax);
      break;
    default:
      return;
  }
  UpdateData(false);
}

void CSetPageRingRecPage::OnRingMore() {
  UpdateData(true);
  if (context_.chooseSound)
    if (std::optional<std::wstring> chosen = context_.chooseSound(0, static_cast<int>(StepPercent()), this)) {
      values_.ringFile = *chosen;
      UpdateData(false);
    }
  Control(kUseRing)->setFocus(Qt::OtherFocusReason);
}

void CSetPageRingRecPage::OnGreetingMore() {
  UpdateData(true);
  if (context_.chooseSound)
    if (std::optional<std::wstring> chosen = context_.chooseSound(1, 0, this)) {
      values_.greeting = *chosen;
      UpdateData(false);
    }
  Control(kUseGreeting)->setFocus(Qt::OtherFocusReason);
}

void CSetPageRingRecPage::OnFolderMore() {
  CDirDialog dialog;
  dialog.title = Translate("Select Directory");
  if (!dialog.BrowseForFolder(this)) return;
  // Read only after a folder was chosen, so cancelling changes nothing and other unsaved entries
  // survive the push below.
  UpdateData(true);
  values_.folder = RecordingFolderSetting(dialog.selectedPath);
  UpdateData(false);
  WarnOfFolder(values_.folder);
}

// Says nothing for an empty or legacy folder, one that is not absolute, one that does not fit the
// path buffer, or the one last warned about. Choosing a folder with the button and then applying
// it therefore warns once, not twice.
void CSetPageRingRecPage::WarnOfFolder(const std::wstring& folder) {
  PathBuffer path;
  if (folder.empty() || folder == kLegacyFolder || folder == warnedFolder_ || !IsStorableRecordingFolder(folder) ||
      !path.AssignString(folder))
    return;
  const std::wstring text =
      RecordingFolderWarning(folder, CreateDataSubfolder(RecordingManager::kFolderName).ToWString(),
                             platform::paths::CheckPrivateFolder(path.Native()));
  // An empty text means there is nothing to warn of; the folder is then not remembered and is
  // examined again next time.
  if (text.empty()) return;
  warnedFolder_ = folder;
  ShowMessageBox(this, text, RecordingFolderCaption(), msgbox::kOk | msgbox::kIconExclamation);
}

// Puts the default tone in place of a sound that was removed. The two names are tested separately
// because one file may serve as both greeting and ring. The record changes only with Apply.
void CSetPageRingRecPage::OnSoundFileRemoved(const std::wstring& name) {
  UpdateData(true);
  bool changed = false;
  if (SameIgnoringCase(name, values_.greeting)) {
    values_.greeting = DefaultToneName(kGreetingTone);
    changed = true;
  }
  if (SameIgnoringCase(name, values_.ringFile)) {
    values_.ringFile = DefaultToneName(kRingTone);
    changed = true;
  }
  if (changed) UpdateData(false);
}

void CSetPageRingRecPage::OnSliderScroll() {
  UpdateData(true);
  // Marks a move as waiting for the timer; several moves made before it fires lead to one preview.
  moved_ = true;
  if (timers_) timers_->SetTimer(kPreviewTimer, kPreviewDelayMs);
}

void CSetPageRingRecPage::OnSliderReleased() {
  if (preview_ && context_.wantPlayStop) context_.wantPlayStop();
}

void CSetPageRingRecPage::OnPreviewTimer() {
  // Stopping the timer at once makes it fire a single time for each start.
  if (timers_) timers_->KillTimer(kPreviewTimer);
  if (!moved_) return;
  moved_ = false;
  if (preview_ && context_.wantPlayStop) context_.wantPlayStop();
  // Set before the request, because OnSelfUsingStatus ignores a status that arrives while it is
  // false, even one sent from within the call below.
  preview_ = true;
  if (context_.wantPlayStart) context_.wantPlayStart();
}

LindroCenter& CSetPageRingRecPage::Center() const {
  return context_.audioCenter ? *context_.audioCenter : GetLindroCenter();
}

// Answers only for kind 1 and only while a preview is wanted; otherwise it returns 0. State 2
// starts the ring file, and states 0 and 1 end the preview. Both return the player's id, except
// that a file that cannot be played returns 0 after the message.
uint32_t CSetPageRingRecPage::OnSelfUsingStatus(const SelfUsingStatus& status) {
  if (status.kind != 1 || !preview_) return 0;
  LindroCenter& center = Center();
  if (status.state == 2) {
    RingToneLibrary& library = context_.ringTones ? *context_.ringTones : GetRingToneLibrary();
    const PathBuffer file = library.ResolveSoundFile(kToneNone, values_.ringFile);
    if (center.PlayFile(status.capable, file.ToWString()) == -1) {
      center.StopPlaying();
      ShowMessageBox(nullptr, Translate("Preview error: ring file not found or file format not supported"),
                     Translate("Error"), msgbox::kOk | msgbox::kIconError);
      return 0;
    }
    // The present volume is saved before the preview's own is set, so that it can be put back when
    // the preview ends.
    savedVolume_ = center.GetVolume(status.capable);
    center.SetScaledVolumePercent(status.capable, static_cast<int>(StepPercent()));
    return LindroCenter::PlayerIdOf(center.GetPlayer());
  }
  if (status.state == 0 || status.state == 1) {
    preview_ = false;
    center.StopPlaying();
    // The exchange empties savedVolume_ as it reads it, so a second closing status cannot set an
    // old volume again.
    if (savedVolume_) center.SetVolume(status.capable, *std::exchange(savedVolume_, std::nullopt));
    return LindroCenter::PlayerIdOf(center.GetPlayer());
  }
  return 0;
}

bool CSetPageRingRecPage::event(QEvent* event) {
  // A change of devices can alter the capabilities, so both steps run again, groups first. Other
  // events go on to the base page.
  if (event->type() == static_cast<QEvent::Type>(QEvent::User + kDeviceListChangedEvent)) {
    CapabilityGroups();
    CheckRules();
    return true;
  }
  return CSetPage::event(event);
}
