#pragma once
// The SMS composer's window (template 119): receivers, text, the information line, the
// signature, the scheduled send time, and Send, Save to draft, Add from contacts, the usage notice
// and the signature manager. The rules are SmsComposerModel's; the window shows its fields and
// passes the user's edits in.
#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sms/sms_composer_model.h"
#include "ui/skinned_button.h"
#include "ui/skinned_combo.h"
#include "ui/skinned_dialog.h"

class CLimitedEdit;
class QCheckBox;
class QDateEdit;
class QLabel;
class QPlainTextEdit;
class QTimeEdit;

struct SmsComposerServices {
  // The model's peers and the main window's hooks (login dialog, folder refresh, net event,
  // signature manager, the texts a module switch left).
  SmsComposerEnvironment environment;
  // The number picker run as the composer's modal child: the chosen names and numbers, nullopt
  // when cancelled.
  std::function<std::optional<std::vector<std::pair<std::wstring, std::wstring>>>(SkinnedDialog& owner)> pickNumbers;
  // True while the main window closes the composer to switch modules; the texts then go to it.
  std::function<bool()> moduleSwitching;
  std::function<void(const std::wstring& receivers, const std::wstring& text)> handOver;
  // The composer registers with the main window while it runs.
  std::function<void(QWidget* dialog, bool running)> registerDialog;
};

class CSmsEditCenterDlg : public SkinnedDialog {
 public:
  static constexpr int kTemplateId = 119;
  enum ControlId {
    kSend = 1,
    kCancel = 2,
    kSaveDraft = 993,
    kAddContacts = 1084,
    kSignatureOn = 1119,
    kFormatTyping = 1129,
    kRemoveDuplicates = 1130,
    kScheduled = 1143,
    kSignatureLine = 1145,
    kSignatureCombo = 1162,
    kSendDate = 1180,
    kReceivers = 1240,
    kScheduleCount = 1242,
    kText = 1256,
    kSendTimeLabel = 1353,
    kInformation = 1364,
    kSendTime = 1372,
    kUsageNotice = 3015,
    kSignatureManager = 3016,
  };

  CSmsEditCenterDlg(int mode, SmsInfo* message, SmsComposerServices services, QWidget* parent = nullptr,
                    std::wstring receivers = {});
  ~CSmsEditCenterDlg() override;

  // 1 sent or scheduled, 993 saved as a draft, 2 cancelled or closed.
  int DoModal();

  SmsComposerModel& model() { return model_; }
  QPlainTextEdit* receiversEdit() const { return receivers_; }
  QPlainTextEdit* textEdit() const { return text_; }
  QLabel* informationLine() const { return information_; }
  SkinnedButton* button(int id) const;

  void OnSend();
  void OnSaveDraft();
  void OnAddFromContacts();

 protected:
  void OnInitDialog() override;
  void closeEvent(QCloseEvent* event) override;
  // Escape and the close button end it as cancelled.
  void reject() override { done(SmsComposerModel::kCancelled); }
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Build();
  void AddShortcut(const QKeySequence& keys, QWidget* context, int button);
  void ShowModel();
  void ShowReceivers(std::optional<size_t> caret = std::nullopt);
  void ShowText(bool caretToEnd = false);
  void ShowStates();
  void ShowSignatures();
  void ReadSendTime();
  void OnReceiversChanged();
  void OnTextChanged();

  SmsComposerModel model_;
  SmsComposerServices services_;
  QPlainTextEdit* receivers_ = nullptr;
  QPlainTextEdit* text_ = nullptr;
  QLabel* information_ = nullptr;
  QCheckBox* removeDuplicates_ = nullptr;
  QCheckBox* formatTyping_ = nullptr;
  QCheckBox* scheduled_ = nullptr;
  QCheckBox* signatureOn_ = nullptr;
  QCheckBox* signatureLine_ = nullptr;
  CLimitedEdit* count_ = nullptr;
  QDateEdit* date_ = nullptr;
  QTimeEdit* time_ = nullptr;
  QLabel* sendTimeLabel_ = nullptr;
  QLabel* countLabel_ = nullptr;
  SkinnedComboBox* signatures_ = nullptr;
  SkinnedButton* send_ = nullptr;
  SkinnedButton* draft_ = nullptr;
  SkinnedButton* add_ = nullptr;
  SkinnedButton* usage_ = nullptr;
  SkinnedButton* manager_ = nullptr;
  SkinnedButton* cancel_ = nullptr;
  bool showing_ = false;
  bool opened_ = false;
};
