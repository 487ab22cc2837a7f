// The contacts window's outgoing actions: SMS through the program's composer, mail and links
// through the desktop's handler, batch dial through the task store's run dialog and list, and
// dialing a number of the current card; and the import of a contact-data server's cards.
#include "app/common_helpers.h"
#include "app/feature_links.h"
#include "app/funccfg.h"
#include "app/language.h"
#include "app/message_box.h"
#include "app/settings.h"
#include "app/signals.h"
#include "contacts/card_manager.h"
#include "contacts/contact_download.h"
#include "contacts/dialogs/card_manager_dlg.h"
#include "contacts/dialogs/import_dialogs.h"
#include "contacts/window/card_messaging.h"
#include "platform/codepage/codepage.h"
#include "shell/main_window_port.h"

namespace {

// Results above this are a successful open.
constexpr int kShellFailed = 32;

}  // namespace

bool CardManagerDlg::ReadGroupMailSms() { return GetFuncCfg().EnableGroupMailSms(); }

bool CardManagerDlg::TreeHasFocus() const { return model_->focusMode() == CardManagerModel::kFocusTree; }

CardList CardManagerDlg::SelectedCards() const {
  CardList cards;
  const std::vector<CardInfo*>& page = model_->pageCards();
  for (int row : SelectedCardRows())
    if (row >= 0 && static_cast<size_t>(row) < page.size() && page[static_cast<size_t>(row)])
      cards.push_back(page[static_cast<size_t>(row)]);
  return cards;
}

void CardManagerDlg::SendSms(const std::wstring& number) {
  const CardInfo* current = model_->currentCard();
  std::wstring recipients;
  auto single = [&] {
    if (!number.empty()) recipients = SingleSmsRecipient(current ? current->name : std::wstring(), number);
  };
  if (!groupMailSms_) {
    single();
  } else {
    CardList cards;
    if (TreeHasFocus()) {
      const int answer = ShowMessageBox(static_cast<QWidget*>(this),
                                        Translate("Are you sure to send sms to all these card(s)?"),
                                        Translate("Group SMS"), msgbox::kYesNoCancel | msgbox::kIconQuestion);
      if (answer == msgbox::kIdCancel) return;
      if (answer == msgbox::kIdYes)
        cards = model_->shownCards();
      else
        single();
    } else {
      cards = SelectedCards();
    }
    if (!cards.empty()) {
      const CardManagerStores& stores = model_->stores();
      recipients = GroupSmsRecipients(cards, CurrentSettings().sp_localcode, [&stores](CardInfo& card) {
        stores.cards.MarkModified();
        stores.cardEvents.Changed(&card);
      });
    }
  }
  if (recipients.empty()) return;
  if (const SmsComposerOpener& composer = ProgramSmsComposerOpener()) composer(0, nullptr, recipients);
}

void CardManagerDlg::SendMail(const std::wstring& address) {
  std::wstring addresses;
  if (!groupMailSms_) {
    addresses = EncodeLinkValue(address);
  } else {
    CardList cards;
    if (TreeHasFocus()) {
      const int answer = ShowMessageBox(static_cast<QWidget*>(this),
                                        Translate("Are you sure to send E-Mail to these card(s)?"),
                                        Translate("Group E-Mail"), msgbox::kYesNoCancel | msgbox::kIconQuestion);
      if (answer == msgbox::kIdCancel) return;
      if (answer == msgbox::kIdYes) cards = model_->shownCards();
    } else {
      cards = SelectedCards();
    }
    if (cards.empty()) {
      addresses = EncodeLinkValue(address);
    } else {
      CSendGroupMailOPDlg choice(this);
      SetModalChild(&choice);
      const int result = choice.exec();
      SetModalChild(nullptr);
      if (result != QDialog::Accepted) return;
      const bool messengerIds = choice.UseMessengerIds();
      addresses = GroupMailAddresses(cards, messengerIds, choice.UseEmail() || !messengerIds);
    }
  }
  if (!addresses.empty()) OpenWithShell(MailtoAddress(addresses));
}

void CardManagerDlg::StartBatchDial() {
  const CardList cards = TreeHasFocus() ? model_->shownCards() : SelectedCards();
  const BatchDialStarter& start = ProgramBatchDialStarter();
  if (!start) return;
  std::vector<BatchDialPick> numbers;
  for (const CardDialNumber& entry : BatchDialNumbers(cards))
    numbers.push_back({static_cast<int32_t>(entry.cardId), entry.name, entry.number});
  start(numbers);
}

void CardManagerDlg::OpenDetailField(int list, int row, int column) {
  const CardInfo* card = model_->currentCard();
  const DetailClick click =
      ClassifyDetailClick(card, list, row, column, host_.SmsModuleOn(), CurrentSettings().sp_insidephlen);
  switch (click.action) {
    case DetailAction::kNone:
      return;
    case DetailAction::kMessenger: {
      if (OpenMessengerChat(platform::codepage::ToNarrow(click.value, platform::codepage::kAnsi))) return;
      if (OpenWithShell(MessengerChatAddress(click.value)) > kShellFailed) return;
      const int answer = ShowMessageBox(
          static_cast<QWidget*>(this),
          Translate("Sorry. MSN not found nor not properly configured. Do you want to open an E-mail client instead "
                    "for this address?"),
          Translate("Notice"), msgbox::kYesNo | msgbox::kIconError);
      if (answer == msgbox::kIdYes) SendMail(click.value);
      return;
    }
    case DetailAction::kQq:
      OpenWithShell(QqChatAddress(click.value, GetFuncCfg().WinMainTitle()));
      return;
    case DetailAction::kSkype:
      if (OpenWithShell(SkypeCallAddress(click.value)) <= kShellFailed) OpenWithShell(CalltoAddress(click.value));
      return;
    case DetailAction::kMail:
      SendMail(click.value);
      return;
    case DetailAction::kHomepage:
      if (const std::optional<std::wstring> page = HomepageAddress(click.value)) OpenWithShell(*page);
      return;
    case DetailAction::kDial: {
      // The card may go while a notice is shown; its number and id are taken first.
      const std::string number = card->Number(click.field);
      const auto tag = static_cast<int32_t>(card->cardId);
      IMainWindowPort* window = MainWindowPort();
      if (!window || !window->EnsureCanDial()) return;
      window->ShowHomeModule();
      window->DialListNumber(number, tag);
      return;
    }
    case DetailAction::kSms:
      SendSms(click.value);
      return;
  }
}

bool CardManagerDlg::ImportServerData() {
  const CardManagerStores& stores = model_->stores();
  return ImportServerContactData(services_, stores.cards, stores.classes);
}

void CardManagerDlg::OnImportServerDataMessage() {
  ImportServerData();
  model_->RebuildTree();
}
