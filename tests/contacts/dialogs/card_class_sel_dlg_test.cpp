/*
 * Shows the category picker over the fixture's store and checks which categories its tree lists
 * and which id ChosenClass() answers. Events are processed after show(), so that the tree is laid
 * out before items are read or clicked. One test accepts with nothing selected, the other selects
 * in code and then with the mouse.
 */
#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

#include "app/language.h"
#include "card_class_dialog_fixture.h"

namespace {

using lindro::test::CardClassDialogTest;

TEST_F(CardClassDialogTest, PickerShowsTheLiveTreeAndAnswersTheRootWithoutAClick) {
  CCardClassSelDlg picker(nullptr, classes.get());
  picker.SetImageList(&tones);
  picker.show();
  QApplication::processEvents();
  CardClassTreeWidget* tree = picker.Tree();
  EXPECT_EQ(tree->objectName(), "1377");
  ASSERT_EQ(tree->topLevelItemCount(), 1);
  QTreeWidgetItem* root = tree->topLevelItem(0);
  EXPECT_EQ(root->text(0).toStdWString(), Translate("Cards"));
  EXPECT_TRUE(root->isExpanded());
  ASSERT_EQ(root->childCount(), 4);
  QTreeWidgetItem* friends = tree->FindClassItem(kClassFriend);
  ASSERT_NE(friends, nullptr);
  // The deleted "Chess" is left out; "Golf" is open on its child.
  ASSERT_EQ(friends->childCount(), 1);
  EXPECT_EQ(friends->child(0)->text(0), "Golf");
  EXPECT_TRUE(friends->child(0)->isExpanded());
  EXPECT_EQ(tree->FindClassItem(1032), nullptr);
  EXPECT_FALSE(root->icon(0).isNull());
  SaveScreenshot(picker, "category-picker.png");

  // No item was selected, so OK answers the root and not an empty result.
  QTest::mouseClick(picker.GetSkinnedButton(1), Qt::LeftButton);
  EXPECT_EQ(picker.result(), QDialog::Accepted);
  EXPECT_EQ(picker.ChosenClass(), kClassRoot);
}

TEST_F(CardClassDialogTest, PickerTakesTheSelectionAndEndsOnADoubleClick) {
  CCardClassSelDlg picker(nullptr, classes.get());
  picker.show();
  QApplication::processEvents();
  CardClassTreeWidget* tree = picker.Tree();
  tree->setCurrentItem(tree->FindClassItem(kClassFamily));
  EXPECT_EQ(picker.ChosenClass(), kClassFamily);
  QTreeWidgetItem* juniors = tree->FindClassItem(1031);
  ASSERT_NE(juniors, nullptr);
  tree->scrollToItem(juniors);
  // The rectangle is in viewport coordinates and holds only for the current scroll position, so it
  // is read after scrollToItem and the clicks go to the viewport.
  const QRect place = tree->visualItemRect(juniors);
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, place.center());
  QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, place.center());
  EXPECT_EQ(picker.result(), QDialog::Accepted);
  EXPECT_FALSE(picker.isVisible());
  EXPECT_EQ(picker.ChosenClass(), 1031);
}

}  // namespace
