// The call history's services over the call controls: what they answer without a main dialog's
// controls, the card dialog of the contacts once registered, and the caller panel they make.
#include <QWidget>
#include <gtest/gtest.h>

#include "mainwnd/call_controls.h"
#include "mainwnd/call_history_services.h"
#include "mainwnd/qt_app.h"
#include "mainwnd/show_phone_status_dlg.h"
#include "media/records/call_register.h"

namespace lindro::test {
namespace {

// Runs the services with no call controls set. Member initialisers run before the constructor's
// body, so saved_ holds the previous controls by the time the body sets null, and the destructor
// puts them back.
class CallHistoryServicesTest : public ::testing::Test {
 protected:
  CallHistoryServicesTest() { SetCallControls(nullptr); }
  ~CallHistoryServicesTest() override {
    SetCallControls(saved_);
    // The linker and the exporter are static and outlive the test, while the lambdas registered
    // here refer to its locals. Clearing them keeps a later test from calling into a finished one.
    MainCallHistoryServices::SetCardLinker({});
    MainCallHistoryServices::SetRecordingExporter({});
  }
  CallControls* saved_ = GetCallControls();
  int homeShown_ = 0;
  MainCallHistoryServices services_{[this] { ++homeShown_; }};
};

TEST_F(CallHistoryServicesTest, WithoutCallControlsNothingIsDialledAndThePhoneCountsAsIdle) {
  EXPECT_FALSE(services_.IsPhoneBusy());
  EXPECT_TRUE(services_.EnsurePhoneIdle());
  // The phone counts as idle, yet the dial still returns false: callers have to look at the result
  // of the dial and not rely on the idle check.
  EXPECT_FALSE(services_.DialListNumber("5550001", 3));
  services_.StopPlayback();
  services_.ShowHomeModule();
  EXPECT_EQ(homeShown_, 1);
}

TEST_F(CallHistoryServicesTest, CardsLinkOnlyOnceTheContactsOfferTheirDialog) {
  CallRegister record;
  EXPECT_FALSE(services_.CanLinkCards());
  EXPECT_EQ(services_.OpenCardForCallRecord(nullptr, record), nullptr);
  CallRegister* asked = nullptr;
  auto* card = reinterpret_cast<CardInfo*>(&record);  // any address stands for the card
  MainCallHistoryServices::SetCardLinker([&](PromptParent, CallRegister& entry) {
    asked = &entry;
    return card;
  });
  // services_ was made before the linker was registered, and it still sees it.
  EXPECT_TRUE(services_.CanLinkCards());
  EXPECT_EQ(services_.OpenCardForCallRecord(nullptr, record), card);
  EXPECT_EQ(asked, &record);

  services_.SetModalDialogRunning(true);
  EXPECT_TRUE(services_.ModalDialogRunning());
  services_.SetModalDialogRunning(false);
  // A second false in a row must leave the state at false.
  services_.SetModalDialogRunning(false);
  EXPECT_FALSE(services_.ModalDialogRunning());
}

TEST_F(CallHistoryServicesTest, RecordingsExportOnlyOnceTheDialogIsRegistered) {
  EXPECT_FALSE(services_.CanExportRecordings());
  services_.ExportRecordings(nullptr, 2, RecordingExportSource{});
  std::vector<int32_t> categories;
  std::vector<Recording*> seen;
  MainCallHistoryServices::SetRecordingExporter(
      [&](QWidget*, const RecordingExportSource& view, int32_t category) {
        categories.push_back(category);
        // This copies the selection before clearSelected empties it, which is why seen still has 1
        // entry at the end while selected has none.
        seen = view.selected();
        view.clearSelected();
      });
  EXPECT_TRUE(services_.CanExportRecordings());
  std::vector<Recording*> selected{reinterpret_cast<Recording*>(&categories)};  // any address
  RecordingExportSource source;
  source.selected = [&] { return selected; };
  source.clearSelected = [&] { selected.clear(); };
  services_.ExportRecordings(nullptr, 3, source);
  EXPECT_EQ(categories, std::vector<int32_t>{3});
  EXPECT_EQ(seen.size(), 1u);
  EXPECT_TRUE(selected.empty());
  // Without a main dialog the module request goes nowhere.
  services_.ShowRecordingsModule();
}

TEST_F(CallHistoryServicesTest, TheCallerPanelIsAShownChildOfTheView) {
  QtApp();
  QWidget view;
  // A Qt child is visible only while its parent is, and one added to a parent already shown stays
  // hidden until it is shown itself. The check below therefore proves that the panel was shown. As
  // a child it is deleted with the view.
  view.show();
  QWidget* panel = CreateModuleCallerPanel(&view);
  ASSERT_NE(dynamic_cast<CShowPhoneStatusDlg*>(panel), nullptr);
  EXPECT_EQ(panel->parentWidget(), &view);
  EXPECT_TRUE(panel->isVisible());
}

}  // namespace
}  // namespace lindro::test
