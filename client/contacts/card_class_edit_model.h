#pragma once
// The rules of the category editor, without a window: what it shows at start, which of its
// controls the device and the switches allow, the choice of a parent, and the checks and the
// store changes of OK. The dialog moves its controls into the fields and back.
#include <array>
#include <cstdint>
#include <functional>
#include <string>

class CardClassInfo;
class CardClassManager;

// The three sounds a category can give its cards.
enum ClassSound : int { kClassSoundRing = 0, kClassSoundLeaveWord = 1, kClassSoundSms = 2 };
inline constexpr int kClassSoundCount = 3;
// The tone category of each sound's default: incoming ring, answering-machine message, incoming SMS.
inline constexpr std::array<int, kClassSoundCount> kClassSoundToneCategory{0, 3, 5};
// The mode of the sound chooser for each sound.
inline constexpr std::array<int, kClassSoundCount> kClassSoundChooserMode{0, 1, 3};

// Which controls are usable, from the device's capabilities, the switches and the SMS module.
struct ClassEditControlStates {
  bool ringSwitch = false;       // label and use-default switch of the ring
  bool ringChoice = false;       // its file name and "More"
  bool leaveWordSwitch = false;  // label and use-default switch of the greeting
  bool leaveWordChoice = false;
  bool smsShown = false;  // label, switch, file name and "More" of the SMS sound
  bool smsChoice = false;
  bool operator==(const ClassEditControlStates&) const = default;
};

class CardClassEditModel {
 public:
  // The file name of a tone category's default tone.
  using DefaultToneNames = std::function<std::wstring(int toneCategory)>;
  static constexpr int kNameLimit = 20;

  CardClassEditModel(CardClassManager& classes, DefaultToneNames defaultToneName);

  // Set by the caller before Start.
  int32_t parentId = 0;
  bool editMode = false;
  int32_t classId = 0;       // the category edited; after a save, the saved one
  int32_t* idOut = nullptr;  // receives the saved id

  // The controls' values.
  std::wstring name;
  std::array<std::wstring, kClassSoundCount> sounds;
  std::array<bool, kClassSoundCount> useDefault{true, true, false};

  // Loads the category (edit mode) or the defaults (new mode); empty sounds show the default
  // tones' names.
  void Start();
  const std::wstring& Title() const { return title_; }
  // The root's name and parent cannot be changed.
  bool RootLocked() const { return editMode && classId == 0; }
  std::wstring ParentPath() const;
  CardClassInfo* Category() const { return category_; }

  ClassEditControlStates ControlStates(bool selfPlayback, bool lineCapture, bool smsModuleOn) const;

  // The picker's answer for the parent: false (nothing changes) for the edited category itself
  // or one of its descendants.
  bool ChooseParent(int32_t picked);

  enum class SaveResult { Saved, EmptyName, NameConflict };
  // Checks the name and stores the category; on a refusal nothing in the store has changed.
  SaveResult Save();

 private:
  CardClassManager& classes_;
  DefaultToneNames defaultToneName_;
  CardClassInfo* category_ = nullptr;
  std::wstring title_;
};
