// The list of data-access points: the rule that playing implies exporting, select and clear all,
// and OK writing only the bytes it lists.
#include "mainwnd/settings/data_protect_setting_dlg.h"

#include <QAbstractButton>
#include <QApplication>
#include <gtest/gtest.h>

#include <array>

#include "app/message_box.h"
#include "mainwnd/qt_app.h"
#include "ui/default_skin_fixture.h"
#include "ui/enhanced_list.h"

namespace {

using D = CDataProtectSettingDlg;
using T = DataProtectTicks;

// Finds a button by its object name, which is the id in decimal. A missing id gives null, and the
// tests click the result unchecked.
QAbstractButton* Control(QWidget& dialog, int id) { return dialog.findChild<QAbstractButton*>(QString::number(id)); }

TEST(DataProtectTicks, PlayingTheRecordingTicksItsExport) {
  T ticks(false);
  EXPECT_EQ(ticks.Count(), 11);
  EXPECT_EQ(T(true).Count(), 10) << "the exit password has its own switch";
  ticks.SetTick(T::kPlayRecording, true);
  EXPECT_TRUE(ticks.Tick(T::kExportRecording));
  // Export cannot be cleared while playing is ticked. ClearAll below must still empty both, so it
  // cannot be a plain run of single clears that lets the rule tick export again.
  ticks.SetTick(T::kExportRecording, false);
  EXPECT_TRUE(ticks.Tick(T::kExportRecording)) << "ticked again at once";
  ticks.SelectAll();
  ticks.ClearAll();
  for (int i = 0; i < ticks.Count(); ++i) EXPECT_FALSE(ticks.Tick(i)) << i;

  std::array<uint8_t, 12> flags{};
  flags[T::kPlayRecording] = 1;
  flags[T::kExit] = 1;
  // Index 11 lies past even the longer list of 11 entries, so the 7 is a marker that any write
  // beyond the list would change.
  flags[11] = 7;
  T exitSwitch(true);
  exitSwitch.Fill(flags.data());
  exitSwitch.WriteTo(flags.data());
  EXPECT_EQ(flags[T::kExportRecording], 1) << "stored 8 = 1 and 7 = 0 saves both ticked";
  EXPECT_EQ(flags[T::kExit], 1) << "not listed, not written";
  EXPECT_EQ(flags[11], 7);
  T all(false);
  // The full list does include the exit entry: Fill reads its 1, ClearAll drops it, and WriteTo
  // now stores 0 where the shorter list left the byte alone.
  all.Fill(flags.data());
  all.ClearAll();
  all.WriteTo(flags.data());
  EXPECT_EQ(flags[T::kExit], 0);
}

class DataProtectDialogTest : public DefaultSkinWidgetTest {
 protected:
  DataProtectDialogTest() { lindro::test::QtApp(); }
};

TEST_F(DataProtectDialogTest, TheListFollowsTheRuleAndOkWritesTheTicks) {
  // The dialog writes into this buffer on OK, so the buffer is declared first and outlives it.
  std::array<uint8_t, 100> flags{};
  flags[0] = 1;
  flags[T::kPlayRecording] = 1;
  flags[T::kExit] = 1;
  D dialog(flags.data(), true, nullptr);
  dialog.show();
  QApplication::processEvents();
  CEnhancedListCtrl* list = dialog.List();
  ASSERT_EQ(list->GetItemCount(), 10);
  EXPECT_EQ(list->GetItemText(8, 0), L"Playing the Recording");
  EXPECT_TRUE(list->GetCheck(T::kExportRecording)) << "ticked while filling";
  EXPECT_EQ(list->GetItemImage(0), D::kImageProtected);
  EXPECT_EQ(list->GetItemImage(1), D::kImageOpen);
  list->SetCheck(T::kExportRecording, false);
  EXPECT_TRUE(list->GetCheck(T::kExportRecording));
  list->SetCheck(2, true);
  EXPECT_EQ(list->GetItemImage(2), D::kImageProtected);
  EXPECT_TRUE(SaveScreenshot(dialog, "data-access-points.png"));
  Control(dialog, D::kOk)->click();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  // Entry 0 was stored, 2 was ticked by hand, 7 follows from 8, and 10 is the unlisted exit byte,
  // which OK leaves at 1. Widening to int makes a mismatch print as numbers.
  EXPECT_EQ((std::array<int, 11>{flags[0], flags[1], flags[2], flags[3], flags[4], flags[5], flags[6], flags[7],
                                 flags[8], flags[9], flags[10]}),
            (std::array<int, 11>{1, 0, 1, 0, 0, 0, 0, 1, 1, 0, 1}));
}

TEST_F(DataProtectDialogTest, ClearAllAndCancel) {
  std::array<uint8_t, 100> flags{};
  flags[T::kPlayRecording] = 1;
  {
    // The block destroys the cancelled dialog before a second one opens on the same bytes, so the
    // second starts from playing alone being stored.
    D dialog(flags.data(), false, nullptr);
    dialog.show();
    QApplication::processEvents();
    Control(dialog, D::kSelectAll)->click();
    for (int i = 0; i < 11; ++i) EXPECT_TRUE(dialog.List()->GetCheck(i)) << i;
    Control(dialog, D::kCancel)->click();
    EXPECT_EQ(flags[0], 0) << "Cancel leaves the bytes";
  }
  D dialog(flags.data(), false, nullptr);
  dialog.show();
  QApplication::processEvents();
  Control(dialog, D::kClearAll)->click();
  for (int i = 0; i < 11; ++i) EXPECT_FALSE(dialog.List()->GetCheck(i)) << i;
  Control(dialog, D::kOk)->click();
  EXPECT_EQ(flags[T::kPlayRecording], 0);
  EXPECT_EQ(flags[T::kExportRecording], 0);
}

}  // namespace
