#include "contacts/card_class_edit_model.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <string>

#include "app/language.h"

#include "card_class_fixture.h"

namespace {

// Default tones by tone category, as a library would name them.
std::wstring DefaultTone(int category) {
  switch (category) {
    case 0:
      return L"ring.wav";
    case 3:
      return L"greeting.wav";
    case 5:
      return L"sms.wav";
  }
  return L"other.wav";
}

class CardClassEditModelTest : public lindro::test::CardClassStoreTest {
 protected:
  void SetUp() override {
    CardClassStoreTest::SetUp();
    classes->BuildDefaultTree();  // Cards 0 with Colleague 5, Friend 6, Family 7, Business 8
    dataStore->SaveAllModified();
  }
  CardClassEditModel Editor(int32_t id) {
    CardClassEditModel model(*classes, DefaultTone);
    model.editMode = true;
    model.classId = id;
    model.Start();
    return model;
  }
  CardClassEditModel Creator(int32_t parent) {
    CardClassEditModel model(*classes, DefaultTone);
    model.parentId = parent;
    model.Start();
    return model;
  }
  bool Modified() const { return dataStore->IsModified(kCardClassSectionName); }
};

TEST_F(CardClassEditModelTest, ANewCategoryStartsUntitledWithTheDefaultTonesAndIsAddedOnSave) {
  CardClassEditModel model = Creator(kClassFriend);
  EXPECT_EQ(model.Title(), Translate("New category"));
  EXPECT_EQ(model.name, Translate("Untitled Category"));
  EXPECT_EQ(model.ParentPath(), Translate("Cards") + L"/" + Translate("Friend"));
  EXPECT_EQ(model.sounds, (std::array<std::wstring, 3>{L"ring.wav", L"greeting.wav", L"sms.wav"}));
  EXPECT_EQ(model.useDefault, (std::array<bool, 3>{true, true, false}));

  int32_t out = -1;
  model.idOut = &out;
  model.name = L"  Golf club \t";
  model.sounds[kClassSoundRing] = L"tune.mp3";
  model.useDefault[kClassSoundRing] = false;
  ASSERT_EQ(model.Save(), CardClassEditModel::SaveResult::Saved);
  EXPECT_EQ(out, kFirstUserClassId);
  EXPECT_EQ(model.classId, kFirstUserClassId);
  const CardClassInfo* saved = classes->FindById(kFirstUserClassId);
  ASSERT_NE(saved, nullptr);
  EXPECT_EQ(saved->name, L"Golf club");
  EXPECT_EQ(saved->parentId, kClassFriend);
  // The default tones' names are stored empty: they follow the default.
  EXPECT_EQ(saved->ringMusic, L"tune.mp3");
  EXPECT_EQ(saved->leaveWordMusic, L"");
  EXPECT_EQ(saved->smsMusic, L"");
  EXPECT_FALSE(saved->useDefaultRing);
  EXPECT_TRUE(saved->useDefaultLeaveWord);
  EXPECT_FALSE(saved->useDefaultSms);
  EXPECT_TRUE(Modified());
}

TEST_F(CardClassEditModelTest, RefusalsLeaveTheStoreUntouched) {
  CardClassInfo* golf = Append(1030, kClassFriend, L"Golf");
  Append(1031, kClassFriend, L"Chess");
  dataStore->SaveAllModified();
  struct Case {
    const char* what;
    bool edit;
    const wchar_t* name;
    CardClassEditModel::SaveResult result;
  } cases[] = {
      {"blank name", false, L" \t ", CardClassEditModel::SaveResult::EmptyName},
      {"a sibling's name in another case", false, L"gOLF", CardClassEditModel::SaveResult::NameConflict},
      {"renamed to a sibling's name in another case", true, L"CHESS", CardClassEditModel::SaveResult::NameConflict},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CardClassEditModel model = c.edit ? Editor(golf->id) : Creator(kClassFriend);
    model.name = c.name;
    EXPECT_EQ(model.Save(), c.result);
    EXPECT_EQ(golf->name, L"Golf");
    EXPECT_EQ(classes->Classes().size(), 7u);
    EXPECT_FALSE(Modified());
  }
  // Its own name in another case is no conflict.
  CardClassEditModel model = Editor(golf->id);
  model.name = L"GOLF";
  EXPECT_EQ(model.Save(), CardClassEditModel::SaveResult::Saved);
  EXPECT_EQ(golf->name, L"GOLF");
}

TEST_F(CardClassEditModelTest, ADeletedSiblingNamedInAnotherCaseIsRevivedNotDuplicated) {
  CardClassInfo* golf = Append(1030, kClassFriend, L"Golf", true);
  golf->ringMusic = L"old.mp3";
  CardClassEditModel model = Creator(kClassFriend);
  model.name = L"GOLF";
  model.useDefault[kClassSoundSms] = true;
  ASSERT_EQ(model.Save(), CardClassEditModel::SaveResult::Saved);
  EXPECT_EQ(model.classId, 1030);
  EXPECT_EQ(classes->Classes().size(), 6u);
  EXPECT_FALSE(golf->deleted);
  EXPECT_EQ(golf->name, L"GOLF");
  EXPECT_EQ(golf->ringMusic, L"");  // the new settings: the default ring
  EXPECT_TRUE(golf->useDefaultSms);
}

TEST_F(CardClassEditModelTest, TheRootIsLockedAndKeepsItsPlace) {
  CardClassEditModel model = Editor(kClassRoot);
  EXPECT_EQ(model.Title(), Translate("Edit category"));
  EXPECT_TRUE(model.RootLocked());
  EXPECT_EQ(model.name, Translate("Cards"));
  EXPECT_EQ(model.Save(), CardClassEditModel::SaveResult::Saved);
  EXPECT_EQ(classes->FindById(kClassRoot)->parentId, -1);
  EXPECT_FALSE(Editor(kClassFriend).RootLocked());
}

TEST_F(CardClassEditModelTest, TheParentMustLieOutsideTheEditedSubTree) {
  Append(1030, kClassFriend, L"Golf");
  Append(1031, 1030, L"Juniors");
  CardClassEditModel model = Editor(1030);
  EXPECT_EQ(model.parentId, kClassFriend);
  EXPECT_FALSE(model.ChooseParent(1030));
  EXPECT_FALSE(model.ChooseParent(1031));
  EXPECT_EQ(model.parentId, kClassFriend);
  EXPECT_TRUE(model.ChooseParent(kClassFriend));
  EXPECT_TRUE(model.ChooseParent(kClassFamily));
  EXPECT_EQ(model.ParentPath(), Translate("Cards") + L"/" + Translate("Family"));
  ASSERT_EQ(model.Save(), CardClassEditModel::SaveResult::Saved);
  EXPECT_EQ(classes->FindById(1030)->parentId, kClassFamily);
  // A new category may go anywhere.
  CardClassEditModel creator = Creator(kClassRoot);
  EXPECT_TRUE(creator.ChooseParent(1031));
}

TEST_F(CardClassEditModelTest, StoredDefaultMarkersShowTheDefaultNameAndSaveEmpty) {
  struct Case {
    const wchar_t* stored;
    const wchar_t* shown;
  } cases[] = {
      {L"default", L"ring.wav"}, {L"DeFault", L"ring.wav"},  {L"C:\\Music\\ring.wav", L"ring.wav"},
      {L"", L"ring.wav"},        {L"tune.mp3", L"tune.mp3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::string(c.stored, c.stored + std::wcslen(c.stored)));
    CardClassInfo* friends = classes->FindById(kClassFriend);
    friends->ringMusic = c.stored;
    friends->leaveWordMusic = c.stored;
    CardClassEditModel model = Editor(kClassFriend);
    EXPECT_EQ(model.sounds[kClassSoundRing], c.shown);
    const std::wstring greeting = std::wstring(c.shown) == L"ring.wav" ? L"greeting.wav" : c.shown;
    EXPECT_EQ(model.sounds[kClassSoundLeaveWord], greeting);
    ASSERT_EQ(model.Save(), CardClassEditModel::SaveResult::Saved);
    const std::wstring kept = std::wstring(c.shown) == L"tune.mp3" ? L"tune.mp3" : L"";
    EXPECT_EQ(friends->ringMusic, kept);
    EXPECT_EQ(friends->leaveWordMusic, kept);
  }
}

TEST_F(CardClassEditModelTest, ControlsFollowTheDeviceTheSwitchesAndTheSmsModule) {
  CardClassEditModel model = Creator(kClassRoot);
  model.useDefault = {false, false, false};
  // Without line capture the greeting cannot be chosen whatever the switch says.
  ClassEditControlStates playbackOnly = model.ControlStates(true, false, true);
  EXPECT_EQ(playbackOnly, (ClassEditControlStates{true, true, false, false, true, true}));
  EXPECT_EQ(model.ControlStates(false, true, false), (ClassEditControlStates{false, false, true, true, false, true}));
  model.useDefault = {true, true, true};
  EXPECT_EQ(model.ControlStates(true, true, true), (ClassEditControlStates{true, false, true, false, true, false}));
}

}  // namespace
