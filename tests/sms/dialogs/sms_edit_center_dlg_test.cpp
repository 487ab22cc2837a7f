// The composer's window over fakes of the network manager and the gateway client: the keys, the
// scheduled state's controls, the module switch's hand-over, and pictures for people to look at.
#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "shell/window_registry.h"
#include "sms/dialogs/sms_composer_program.h"
#include "sms/dialogs/sms_edit_center_dlg.h"
#include "sms/sms_center_model.h"
#include "sms/sms_composer_fakes.h"
#include "support/test_support.h"
#include "ui/default_skin_fixture.h"

namespace {

using namespace sms_test;

class ComposerDialogTest : public DefaultSkinWidgetTest {
 protected:
  ComposerDialogTest() : store_(temp_.path() / "ShortMsg") {
    store_.Load();
    store_.SetScheduledSource(&network_);
    main_.signatures = {L"Lindro office", L"Home"};
  }

  std::unique_ptr<CSmsEditCenterDlg> Open(int mode = 0, SmsInfo* message = nullptr, std::wstring receivers = {}) {
    SmsComposerServices services;
    services.environment = MakeComposerEnvironment(store_, network_, gateway_, main_, &cards_);
    services.pickNumbers = [this](SkinnedDialog&) { return picked_; };
    services.moduleSwitching = [this] { return switching_; };
    services.handOver = [this](const std::wstring& receivers, const std::wstring& text) {
      handedOver_ = {receivers, text};
    };
    auto dialog = std::make_unique<CSmsEditCenterDlg>(mode, message, std::move(services), nullptr, std::move(receivers));
    dialog->show();
    QApplication::processEvents();
    return dialog;
  }

  SmsInfo* Scheduled() {
    SmsInfo* message = store_.AddOrUpdate(kSmsScheduled, L"10001", L"", L"See you at eight", nullptr, nullptr);
    for (const std::wstring number : {L"13800138000", L"13912345678"})
      network_.held.push_back(std::make_unique<schedule_sms_t>(
          BuildScheduleRecord(L"10001", number, 1800000000u, 2, message->id, L"See you at eight")));
    return message;
  }

  static void Key(QWidget* target, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(target, key, modifiers);
    QApplication::processEvents();
  }

  lindro::test::TempDir temp_;
  ScopedAnsiCodePage gbk_{936};
  ScopedBoxes boxes_;
  FakeComposerNetwork network_;
  SmsManager store_;
  FakeComposerGateway gateway_;
  ComposerMainWindow main_;
  MapCards cards_;
  std::optional<std::vector<std::pair<std::wstring, std::wstring>>> picked_;
  bool switching_ = false;
  std::pair<std::wstring, std::wstring> handedOver_;
};

TEST_F(ComposerDialogTest, ANewMessageShowsItsPartsAndSignatureAndSendsWithF5) {
  cards_.cards["13800138000"] = SmsCard{7, L"张三"};
  auto dialog = Open(0, nullptr, L"13800138000");
  EXPECT_EQ(dialog->objectName(), QStringLiteral("119"));
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("SMS"));
  EXPECT_EQ(dialog->receiversEdit()->toPlainText(), QStringLiteral("张三(13800138000);"));
  // The receivers are there: the text box has the focus, with the signature on its own line.
  EXPECT_EQ(dialog->textEdit()->toPlainText(), QStringLiteral("\n--Lindro office"));
  picked_ = std::vector<std::pair<std::wstring, std::wstring>>{{L"Li", L"13912345678"}};
  dialog->button(CSmsEditCenterDlg::kAddContacts)->click();
  EXPECT_EQ(dialog->receiversEdit()->toPlainText(), QStringLiteral("张三(13800138000);13912345678;"));
  dialog->textEdit()->setFocus();
  dialog->textEdit()->moveCursor(QTextCursor::Start);
  QTest::keyClicks(dialog->textEdit(), QStringLiteral("Meeting moved to Friday 10:00, room 3."));
  QApplication::processEvents();
  EXPECT_TRUE(dialog->informationLine()->text().endsWith(QStringLiteral("which mean 2 messages will be sent totally")));
  ASSERT_TRUE(SaveScreenshot(*dialog, "sms-composer.png"));

  Key(dialog->textEdit(), Qt::Key_F5);
  EXPECT_EQ(dialog->result(), SmsComposerModel::kSent);
  ASSERT_EQ(gateway_.sends.size(), 1u);
  EXPECT_EQ(gateway_.sends[0].parts,
            std::vector<std::wstring>{L"Meeting moved to Friday 10:00, room 3.\n--Lindro office"});
}

TEST_F(ComposerDialogTest, AScheduledMessageIsEditedWithItsDateTimeAndCount) {
  SmsInfo* message = Scheduled();
  auto dialog = Open(1, message);
  EXPECT_EQ(dialog->button(CSmsEditCenterDlg::kSend)->text(), QStringLiteral("&Edit"));
  auto* scheduled = dialog->findChild<QCheckBox*>(QStringLiteral("1143"));
  ASSERT_TRUE(scheduled);
  EXPECT_TRUE(scheduled->isChecked());
  auto* date = dialog->findChild<QDateEdit*>(QStringLiteral("1180"));
  ASSERT_TRUE(date);
  EXPECT_TRUE(date->isEnabled());
  EXPECT_EQ(date->date(), QDate(SmsSendTimeOf(1800000000).year, SmsSendTimeOf(1800000000).month,
                                SmsSendTimeOf(1800000000).day));
  EXPECT_EQ(dialog->findChild<QLineEdit*>(QStringLiteral("1242"))->text(), QStringLiteral("2"));
  EXPECT_FALSE(dialog->button(CSmsEditCenterDlg::kSaveDraft)->isEnabled());
  ASSERT_TRUE(SaveScreenshot(*dialog, "sms-composer-scheduled.png"));

  // F2 while scheduled does nothing; F5 sends it again under its id.
  Key(dialog->textEdit(), Qt::Key_F2);
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(store_.FindById(message->id)->state, kSmsStateScheduled);
  Key(dialog->receiversEdit(), Qt::Key_F5);
  EXPECT_EQ(dialog->result(), SmsComposerModel::kSent);
  EXPECT_EQ(network_.cancelled, std::vector<uint32_t>{message->id});
  ASSERT_EQ(network_.sent.size(), 2u);
  EXPECT_EQ(network_.sent[1].receiver, 13912345678u);
  EXPECT_EQ(network_.sent[1].localId, message->id);
}

TEST_F(ComposerDialogTest, KeysActOnlyWhileTheirButtonIsEnabled) {
  SmsInfo* incoming = store_.AddOrUpdate(kSmsIncoming, L"13800138000", L"10001", L"Hello", nullptr, nullptr);
  auto dialog = Open(2, incoming);
  EXPECT_FALSE(dialog->button(CSmsEditCenterDlg::kSend)->isEnabled());
  for (Qt::Key key : {Qt::Key_F5, Qt::Key_F6, Qt::Key_F2, Qt::Key_F3}) Key(dialog->textEdit(), key);
  Key(dialog->textEdit(), Qt::Key_Return, Qt::ControlModifier);
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_TRUE(gateway_.sends.empty());
  EXPECT_EQ(store_.Records().size(), 1u);

  // Ctrl+Enter in the text sends to the receivers just typed, not yet read.
  auto fresh = Open(0, nullptr);
  fresh->model().SetFormatWhileTyping(false);
  fresh->receiversEdit()->setFocus();
  QTest::keyClicks(fresh->receiversEdit(), QStringLiteral("13912345678"));
  fresh->textEdit()->setFocus();
  fresh->textEdit()->moveCursor(QTextCursor::Start);
  QTest::keyClicks(fresh->textEdit(), QStringLiteral("Hi"));
  Key(fresh->textEdit(), Qt::Key_Return, Qt::ControlModifier);
  ASSERT_EQ(gateway_.sends.size(), 1u) << (boxes_->texts.empty() ? std::string() : QString::fromStdWString(boxes_->texts.back()).toStdString());
  EXPECT_EQ(gateway_.sends[0].recipients, std::vector<std::wstring>{L"13912345678"});
}

TEST_F(ComposerDialogTest, ClosingForAModuleSwitchHandsTheTextsToTheMainWindow) {
  auto dialog = Open(0, nullptr, L"13912345678");
  dialog->textEdit()->moveCursor(QTextCursor::Start);
  QTest::keyClicks(dialog->textEdit(), QStringLiteral("Half written"));
  switching_ = true;
  dialog->close();
  EXPECT_EQ(dialog->result(), SmsComposerModel::kCancelled);
  EXPECT_EQ(handedOver_, std::make_pair(std::wstring(L"13912345678;"), std::wstring(L"Half written")));
}

}  // namespace

namespace {

// The program's composer over the process-wide services, in folders of its own.
class ProgramComposerTest : public DefaultSkinWidgetTest {
 protected:
  void TearDown() override {
    SetSmsComposerOpener({});
    ClearKeptSmsComposerTexts();
    DefaultSkinWidgetTest::TearDown();
  }
  lindro::test::IsolatedFolders folders_;
};

TEST_F(ProgramComposerTest, TheOpenerRunsItAndAModuleSwitchKeepsItsTexts) {
  WindowRegistry windows;
  InstallSmsComposer(windows);
  ASSERT_TRUE(ProgramSmsComposerOpener());
  ASSERT_TRUE(windows.closeForModuleSwitch);
  EXPECT_FALSE(CloseSmsComposerForModuleSwitch());
  bool closed = false;
  QTimer::singleShot(0, [&closed] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (auto* text = dialog ? dialog->findChild<QPlainTextEdit*>(QStringLiteral("1256")) : nullptr)
      text->setPlainText(QStringLiteral("Call me back"));
    closed = CloseSmsComposerForModuleSwitch();
  });
  EXPECT_EQ(ProgramSmsComposerOpener()(0, nullptr, L"8001"), SmsComposerModel::kCancelled);
  EXPECT_TRUE(closed);
  EXPECT_TRUE(SmsComposerTextsKept());
  const auto kept = TakeSmsComposerTexts();
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->first, L"8001;");
  EXPECT_EQ(kept->second, L"Call me back");
  EXPECT_FALSE(SmsComposerTextsKept());
}

}  // namespace
