// The call history's services over the call controls: what they answer without a main dialog's
// controls, the card dialog of the contacts once registered, and the caller panel they make.
#include <QWidget>
#include <gtest/gtest.h>

#include "mainwnd/call_controls.h"
#include "mainwnd/call_history_services.h"
#include "mainwnd/qt_app.h"
#include "mainwnd/show_phone_status_dlg.h"
#include "media/call_register.h"

namespace lindro::test {
namespace {

class CallHistoryServicesTest : public ::testing::Test {
 protected:
  CallHistoryServicesTest() { SetCallControls(nullptr); }
  ~CallHistoryServicesTest() override {
    SetCallControls(saved_);
    MainCallHistoryServices::SetCardLinker({});
  }
  CallControls* saved_ = GetCallControls();
  int homeShown_ = 0;
  MainCallHistoryServices services_{[this] { ++homeShown_; }};
};

TEST_F(CallHistoryServicesTest, WithoutCallControlsNothingIsDialledAndThePhoneCountsAsIdle) {
  EXPECT_FALSE(services_.IsPhoneBusy());
  EXPECT_TRUE(services_.EnsurePhoneIdle());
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
  EXPECT_TRUE(services_.CanLinkCards());
  EXPECT_EQ(services_.OpenCardForCallRecord(nullptr, record), card);
  EXPECT_EQ(asked, &record);

  services_.SetModalDialogRunning(true);
  EXPECT_TRUE(services_.ModalDialogRunning());
  services_.SetModalDialogRunning(false);
  services_.SetModalDialogRunning(false);
  EXPECT_FALSE(services_.ModalDialogRunning());
}

TEST_F(CallHistoryServicesTest, TheCallerPanelIsAShownChildOfTheView) {
  QtApp();
  QWidget view;
  view.show();
  QWidget* panel = CreateModuleCallerPanel(&view);
  ASSERT_NE(dynamic_cast<CShowPhoneStatusDlg*>(panel), nullptr);
  EXPECT_EQ(panel->parentWidget(), &view);
  EXPECT_TRUE(panel->isVisible());
}

}  // namespace
}  // namespace lindro::test
