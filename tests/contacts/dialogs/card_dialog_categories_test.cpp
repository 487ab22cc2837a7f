// The card dialog's category buttons over the real picker and editor, on the category dialogs'
// fixture (private stores, default skin, a device link of the test).
#include <QApplication>
#include <QLineEdit>
#include <QTimer>
#include <gtest/gtest.h>

#include "app/settings.h"
#include "card_class_dialog_fixture.h"
#include "contacts/dialogs/card_dialog_entries.h"
#include "contacts/dialogs/view_card_info_dlg.h"

namespace {

// OK of the modal dialog on top, once it runs; name: typed into its name edit first.
void PressOkOnTop(const QString& name = {}) {
  QTimer::singleShot(0, [name] {
    auto* top = dynamic_cast<SkinnedDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(top, nullptr);
    if (!name.isEmpty()) top->findChild<QLineEdit*>(QStringLiteral("1226"))->setText(name);
    top->GetSkinnedButton(1)->click();
  });
}

class CardDialogCategoriesTest : public lindro::test::CardClassDialogTest {};

TEST_F(CardDialogCategoriesTest, ButtonsRunThePickerAndTheEditor) {
  SettingsRecord settings;
  CardInfo* card = AddIn(kClassFriend, L"Pat");
  CardDialogContext context{*cards, *classes, settings};
  context.categoryDialogs = MakeCardCategoryDialogs(classes.get());
  CViewCardInfoDlg dialog(nullptr, *card, L"Edit Card", std::move(context));
  dialog.show();
  QApplication::processEvents();
  auto* path = dynamic_cast<QLineEdit*>(dialog.Control(cardctl::kClassPath));
  EXPECT_EQ(path->text().toStdWString(), Translate("Cards") + L"/" + Translate("Friend"));

  // A new category under the current one becomes the card's.
  PressOkOnTop(QStringLiteral("Tennis"));
  dialog.OnNewClass();
  const int32_t tennis = dialog.Model().Category();
  ASSERT_NE(classes->FindById(tennis), nullptr);
  EXPECT_EQ(classes->FindById(tennis)->parentId, kClassFriend);
  EXPECT_EQ(path->text().toStdWString(), Translate("Cards") + L"/" + Translate("Friend") + L"/Tennis");

  // Renamed in the editor, the path follows.
  PressOkOnTop(QStringLiteral("Squash"));
  dialog.OnEditClass();
  EXPECT_EQ(dialog.Model().Category(), tennis);
  EXPECT_EQ(classes->FindById(tennis)->name, L"Squash");

  // The picker closed without a click answers the root.
  PressOkOnTop();
  dialog.OnSelectClass();
  EXPECT_EQ(dialog.Model().Category(), kClassRoot);
  EXPECT_EQ(path->text().toStdWString(), Translate("Cards"));
  // Nothing reaches the card before OK.
  EXPECT_EQ(card->classId, kClassFriend);
  dialog.OnOK();
  EXPECT_EQ(card->classId, kClassRoot);
}

}  // namespace
