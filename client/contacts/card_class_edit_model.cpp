#include "contacts/card_class_edit_model.h"

#include <cwctype>
#include <memory>
#include <utility>

#include "app/language.h"
#include "contacts/card_class_manager.h"

namespace {

std::wstring TrimmedName(const std::wstring& text) {
  std::size_t first = 0;
  std::size_t last = text.size();
  while (first < last && std::iswspace(static_cast<wint_t>(text[first]))) ++first;
  while (last > first && std::iswspace(static_cast<wint_t>(text[last - 1]))) --last;
  return text.substr(first, last - first);
}

// Old stores wrote "default" (any case) or a full path for a sound that follows the default.
bool IsStoredDefaultMarker(const std::wstring& fileName) {
  if (fileName.find(L'\\') != std::wstring::npos) return true;
  static constexpr wchar_t kDefault[] = L"default";
  if (fileName.size() != std::size(kDefault) - 1) return false;
  for (std::size_t i = 0; i < fileName.size(); ++i)
    if (std::towlower(static_cast<wint_t>(fileName[i])) != static_cast<wint_t>(kDefault[i])) return false;
  return true;
}

}  // namespace

CardClassEditModel::CardClassEditModel(CardClassManager& classes, DefaultToneNames defaultToneName)
    : classes_(classes), defaultToneName_(std::move(defaultToneName)) {}

void CardClassEditModel::Start() {
  if (editMode) {
    category_ = classes_.FindById(classId);
    if (category_) {
      // The stored parent: an editor that was not told the parent must not move the category.
      parentId = category_->parentId;
      name = category_->name;
      sounds = {category_->ringMusic, category_->leaveWordMusic, category_->smsMusic};
      useDefault = {category_->useDefaultRing, category_->useDefaultLeaveWord, category_->useDefaultSms};
      for (int sound : {kClassSoundRing, kClassSoundLeaveWord})
        if (IsStoredDefaultMarker(sounds[static_cast<std::size_t>(sound)]))
          sounds[static_cast<std::size_t>(sound)].clear();
    }
    title_ = Translate("Edit category");
  } else {
    title_ = Translate("New category");
    if (name.empty()) name = Translate("Untitled Category");
  }
  for (std::size_t i = 0; i < sounds.size(); ++i)
    if (sounds[i].empty() && defaultToneName_) sounds[i] = defaultToneName_(kClassSoundToneCategory[i]);
}

std::wstring CardClassEditModel::ParentPath() const {
  std::wstring path;
  classes_.GetClassPath(parentId, path);
  return path;
}

ClassEditControlStates CardClassEditModel::ControlStates(bool selfPlayback, bool lineCapture, bool smsModuleOn) const {
  ClassEditControlStates states;
  states.ringSwitch = selfPlayback;
  states.ringChoice = selfPlayback && !useDefault[kClassSoundRing];
  states.leaveWordSwitch = lineCapture;
  states.leaveWordChoice = lineCapture && !useDefault[kClassSoundLeaveWord];
  states.smsShown = smsModuleOn;
  states.smsChoice = !useDefault[kClassSoundSms];
  return states;
}

bool CardClassEditModel::ChooseParent(int32_t picked) {
  if (editMode && (picked == classId || classes_.IsDescendant(classId, picked))) return false;
  parentId = picked;
  return true;
}

CardClassEditModel::SaveResult CardClassEditModel::Save() {
  name = TrimmedName(name);
  if (name.empty()) return SaveResult::EmptyName;

  CardClassInfo* match = classes_.FindChildByName(parentId, name);
  CardClassInfo* revived = nullptr;
  if (match) {
    if (editMode) {
      if (match != category_) return SaveResult::NameConflict;
    } else if (!match->deleted) {
      return SaveResult::NameConflict;
    } else {
      revived = match;
    }
  }
  if (revived) {
    // A deleted sibling of the same name comes back under the new settings.
    revived->deleted = false;
    category_ = revived;
  }
  if (!category_) {
    // A new category, or one edited that is gone from the store meanwhile.
    auto created = std::make_unique<CardClassInfo>();
    CardClassInfo* added = created.get();
    classes_.AddClass(std::move(created));
    category_ = added;
  }

  category_->useDefaultRing = useDefault[kClassSoundRing];
  category_->useDefaultLeaveWord = useDefault[kClassSoundLeaveWord];
  category_->useDefaultSms = useDefault[kClassSoundSms];
  category_->parentId = parentId;
  category_->name = name;
  std::array<std::wstring, kClassSoundCount> stored = sounds;
  for (std::size_t i = 0; i < stored.size(); ++i)
    if (defaultToneName_ && stored[i] == defaultToneName_(kClassSoundToneCategory[i])) stored[i].clear();
  category_->ringMusic = stored[kClassSoundRing];
  category_->leaveWordMusic = stored[kClassSoundLeaveWord];
  category_->smsMusic = stored[kClassSoundSms];
  classId = category_->id;
  if (idOut) *idOut = classId;
  classes_.MarkModified();
  return SaveResult::Saved;
}
