/*
 * Drives the category editor through its own controls and checks what reaches the category store.
 * The tests open the dialog with OpenEditor, which fills the model before the dialog is shown,
 * then click and type with QTest and press OK through GetSkinnedButton(1). The outcome is read
 * from the dialog's result and from the store, while message texts and sound chooser modes are
 * collected by the fixture. The states of the controls depend on the device's capabilities and on
 * the SMS switch, so a test sets these before opening, or makes the dialog apply them again
 * afterwards.
 */
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "app/language.h"
#include "card_class_dialog_fixture.h"
#include "platform/msgwin/qt_loop.h"

namespace {

using Edit = CCardClassEditDlg;
using lindro::test::CardClassDialogTest;

TEST_F(CardClassDialogTest, EditorCreatesACategoryWithAChosenSound) {
  device.capability().hasSelfPlayback = true;
  device.capability().hasLineCapture = true;
  // The id of the new category is written here through the model. The variable is declared before
  // the dialog, so it is still there when the dialog is destroyed.
  int32_t out = -1;
  auto dialog = OpenEditor(false, 0, kClassFriend);
  dialog->Model().idOut = &out;
  EXPECT_EQ(dialog->objectName(), "111");
  auto* name = Control<QLineEdit>(dialog.get(), Edit::kName);
  EXPECT_EQ(name->text().toStdWString(), Translate("Untitled Category"));
  EXPECT_EQ(Control<QLabel>(dialog.get(), Edit::kParentPath)->text().toStdWString(),
            Translate("Cards") + L"/" + Translate("Friend"));
  // The fixture builds each default name from the tone category it is asked for: 0 for the ring, 3
  // for the greeting and 5 for SMS.
  EXPECT_EQ(Control<QLineEdit>(dialog.get(), Edit::kRingFile)->text(), "default-0.wav");
  EXPECT_EQ(Control<QLineEdit>(dialog.get(), Edit::kLeaveWordFile)->text(), "default-3.wav");
  EXPECT_EQ(Control<QLineEdit>(dialog.get(), Edit::kSmsFile)->text(), "default-5.wav");
  EXPECT_FALSE(Control(dialog.get(), Edit::kChooseRing)->isEnabled());
  EXPECT_TRUE(Control(dialog.get(), Edit::kChooseSms)->isEnabled());

  // Typing: file-name characters are refused, and no more than 20 characters go in.
  name->clear();
  name->setFocus();
  // Without / : * ? the text is "Tennisclub-with-a-long-name", 27 characters, and its first 20 are
  // "Tennisclub-with-a-lo". The refused characters use up none of the room.
  QTest::keyClicks(name, "Tennis/:*?club-with-a-long-name");
  EXPECT_EQ(name->text(), "Tennisclub-with-a-lo");

  QTest::mouseClick(Control(dialog.get(), Edit::kUseDefaultRing), Qt::LeftButton);
  // Switching the default off is what enables the button. A click on a disabled button does
  // nothing, so going on would only shift the failure to the modes below.
  ASSERT_TRUE(Control(dialog.get(), Edit::kChooseRing)->isEnabled());
  QTest::mouseClick(Control(dialog.get(), Edit::kChooseRing), Qt::LeftButton);
  QTest::mouseClick(Control(dialog.get(), Edit::kChooseSms), Qt::LeftButton);
  // The chooser modes are numbered apart from the tone categories: SMS opens the chooser with 3,
  // but its default name was asked for with 5.
  EXPECT_EQ(modes, (std::vector<int>{0, 3}));
  EXPECT_EQ(Control<QLineEdit>(dialog.get(), Edit::kRingFile)->text(), "tune.mp3");
  SaveScreenshot(*dialog, "category-editor.png");

  QTest::mouseClick(dialog->GetSkinnedButton(1), Qt::LeftButton);
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  ASSERT_EQ(out, kFirstUserClassId);
  const CardClassInfo* saved = classes->FindById(out);
  EXPECT_EQ(saved->name, L"Tennisclub-with-a-lo");
  EXPECT_EQ(saved->ringMusic, L"tune.mp3");
  EXPECT_FALSE(saved->useDefaultRing);
  EXPECT_EQ(saved->smsMusic, L"tune.mp3");
  // The greeting was left alone: the default name shown in its edit is not stored.
  EXPECT_EQ(saved->leaveWordMusic, L"");
}

TEST_F(CardClassDialogTest, EditorRefusesAndStaysOpen) {
  auto dialog = OpenEditor(true, 1030, kClassFriend);
  auto* name = Control<QLineEdit>(dialog.get(), Edit::kName);
  EXPECT_EQ(name->text(), "Golf");
  // Blanks alone count as an empty name.
  name->setText("   ");
  QTest::mouseClick(dialog->GetSkinnedButton(1), Qt::LeftButton);
  name->setText("JUNIORS");  // not a sibling: allowed later
  // The category's own child as the parent.
  AnswerPicker(1031);
  // The answer is queued before the click because the picker runs inside the click. The zero timer
  // fires in the picker's own event loop.
  QTest::mouseClick(Control(dialog.get(), Edit::kChooseParent), Qt::LeftButton);
  EXPECT_EQ(Control<QLabel>(dialog.get(), Edit::kParentPath)->text().toStdWString(),
            Translate("Cards") + L"/" + Translate("Friend"));
  // A Cancel changes nothing; the Business category is taken.
  AnswerPicker(std::nullopt);
  QTest::mouseClick(Control(dialog.get(), Edit::kChooseParent), Qt::LeftButton);
  AnswerPicker(kClassBusiness);
  QTest::mouseClick(Control(dialog.get(), Edit::kChooseParent), Qt::LeftButton);
  EXPECT_EQ(Control<QLabel>(dialog.get(), Edit::kParentPath)->text().toStdWString(),
            Translate("Cards") + L"/" + Translate("Business"));
  // Two messages in this order are all that appear: neither the cancelled picker nor the move to
  // Business adds one.
  EXPECT_EQ(boxes->texts,
            (std::vector<std::wstring>{Translate("Category name can not be empty"),
                                       Translate("Cannot move category to under self or child category")}));
  EXPECT_TRUE(dialog->isVisible());
  // The chosen parent lives in the dialog until OK, so the store still has the old one.
  EXPECT_EQ(classes->FindById(1030)->parentId, kClassFriend);
  QTest::mouseClick(dialog->GetSkinnedButton(1), Qt::LeftButton);
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  EXPECT_EQ(classes->FindById(1030)->parentId, kClassBusiness);
  EXPECT_EQ(classes->FindById(1030)->name, L"JUNIORS");
}

TEST_F(CardClassDialogTest, RootEditorLocksNameAndParent) {
  auto dialog = OpenEditor(true, kClassRoot, 0);
  EXPECT_FALSE(Control(dialog.get(), Edit::kName)->isEnabled());
  EXPECT_FALSE(Control(dialog.get(), Edit::kChooseParent)->isEnabled());
  // Its sounds stay editable.
  EXPECT_TRUE(Control(dialog.get(), Edit::kUseDefaultSms)->isEnabled());
}

TEST_F(CardClassDialogTest, DeviceStatesFollowTheDeviceListNoticeOfTheMainWindow) {
  platform::msgwin::QtLoop loop;
  MainDialogServices services;
  services.listenForLocalCommands = false;
  CLindroDlg mainDialog(services, link);
  // OpenEditor passes this pointer to the dialog, which registers with that window, so it is set
  // first. It is cleared at the end because mainDialog is local to the test.
  main = &mainDialog;
  device.capability().hasSelfPlayback = true;
  auto dialog = OpenEditor(false, 0, kClassRoot);
  const auto& registered = mainDialog.registeredDialogs();
  EXPECT_NE(std::find(registered.begin(), registered.end(), dialog.get()), registered.end());

  // Without line capture the greeting stays disabled whatever its switch says.
  QTest::mouseClick(Control(dialog.get(), Edit::kUseDefaultRing), Qt::LeftButton);
  // The switch is disabled, so a mouse click could not change it. Setting it from code raises no
  // click, hence the explicit UpdateData and ApplyControlStates.
  Control<QCheckBox>(dialog.get(), Edit::kUseDefaultLeaveWord)->setChecked(false);
  dialog->UpdateData(true);
  dialog->ApplyControlStates();
  for (int id : {Edit::kLeaveWordLabel, Edit::kUseDefaultLeaveWord, Edit::kLeaveWordFile, Edit::kChooseLeaveWord})
    EXPECT_FALSE(Control(dialog.get(), id)->isEnabled()) << id;
  for (int id : {Edit::kRingLabel, Edit::kUseDefaultRing, Edit::kRingFile, Edit::kChooseRing})
    EXPECT_TRUE(Control(dialog.get(), id)->isEnabled()) << id;

  device.capability().hasSelfPlayback = false;
  device.capability().hasLineCapture = true;
  // Changing the capabilities alone updates no control; the posted notice does. Qt deletes a
  // posted event after delivery, so it has to be allocated with new.
  QCoreApplication::postEvent(dialog.get(),
                              new QEvent(static_cast<QEvent::Type>(QEvent::User + kDeviceListChangedEvent)));
  QApplication::processEvents();
  EXPECT_FALSE(Control(dialog.get(), Edit::kChooseRing)->isEnabled());
  EXPECT_TRUE(Control(dialog.get(), Edit::kChooseLeaveWord)->isEnabled());
  dialog.reset();
  EXPECT_EQ(mainDialog.registeredDialogs(), std::vector<QWidget*>{&mainDialog});
  main = nullptr;
}

TEST_F(CardClassDialogTest, SmsControlsHideWhileTheSmsModuleIsOff) {
  bool smsOn = false;
  auto dialog = OpenEditor(false, 0, kClassRoot, [&smsOn] { return smsOn; });
  for (int id : {Edit::kSmsLabel, Edit::kSmsFile, Edit::kUseDefaultSms, Edit::kChooseSms})
    EXPECT_TRUE(Control(dialog.get(), id)->isHidden()) << id;
  // The dialog holds a function, not a value, and asks it again when the states are applied.
  smsOn = true;
  dialog->ApplyControlStates();
  EXPECT_FALSE(Control(dialog.get(), Edit::kChooseSms)->isHidden());
}

// An imported name beyond the typing limit, with a character the edit refuses, is kept whole.
TEST_F(CardClassDialogTest, AStoredNameBeyondTheTypingRulesIsKeptWhole) {
  // 30 characters with a colon. A plain maxLength of QLineEdit would also cut a text set from
  // code, so the limit has to act on typing alone.
  const std::wstring imported = L"Partners: imported from server";
  Append(1040, kClassBusiness, imported);
  auto dialog = OpenEditor(true, 1040, kClassBusiness);
  EXPECT_EQ(Control<QLineEdit>(dialog.get(), Edit::kName)->text().toStdWString(), imported);
  QTest::mouseClick(dialog->GetSkinnedButton(1), Qt::LeftButton);
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  EXPECT_EQ(classes->FindById(1040)->name, imported);
}

}  // namespace
