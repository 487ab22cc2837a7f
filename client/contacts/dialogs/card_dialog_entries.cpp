#include "contacts/dialogs/card_dialog_entries.h"

#include <memory>

#include "app/language.h"
#include "app/password_gates.h"
#include "app/settings.h"
#include "app/signals.h"
#include "app/text.h"
#include "contacts/card_class_manager.h"
#include "contacts/card_manager.h"
#include "contacts/dialogs/card_class_edit_dlg.h"
#include "contacts/dialogs/card_class_sel_dlg.h"
#include "contacts/dialogs/view_card_info_dlg.h"
#include "media/phone_number.h"
#include "media/records/call_register.h"
#include "media/records/call_register_manager.h"
#include "shell/duvoz_note_entry.h"
#include "shell/main_window_port.h"
#include "shell/window_registry.h"

namespace {

CardEntryServices& Services() {
  static CardEntryServices services;
  return services;
}

// A category dialog as the card dialog runs it: the window and what it chose.
class CategoryDialog final : public ICardCategoryDialog {
 public:
  CategoryDialog(std::unique_ptr<SkinnedDialog> dialog, std::function<int32_t()> chosen)
      : dialog_(std::move(dialog)), chosen_(std::move(chosen)) {}
  QWidget* Window() override { return dialog_.get(); }
  bool Run() override { return dialog_->exec() == QDialog::Accepted; }
  int32_t ChosenClass() const override { return chosen_(); }

 private:
  std::unique_ptr<SkinnedDialog> dialog_;
  std::function<int32_t()> chosen_;
};

CardManager& Cards() { return Services().cards ? *Services().cards : GetCardManager(); }

// The program's dialog: over the program's stores, with the main window's SMS switch and icons.
bool RunProgramDialog(QWidget* parent, CardInfo& card, const std::wstring& title) {
  CardDialogContext context{GetCardManager(), GetCardClassManager(), CurrentSettings()};
  context.categoryDialogs = MakeCardCategoryDialogs(nullptr);
  if (IMainWindowPort* main = MainWindowPort()) {
    context.smsModuleOn = main->smsModuleOn();
    const auto& icons = main->sharedImages();
    if (icons.size() > 16) context.smsMarker = icons[16];
  }
  CViewCardInfoDlg dialog(parent, card, title, std::move(context));
  if (!dialog.Run()) return false;
  // The custom fields' names went into the settings.
  MarkSettingsModified();
  return true;
}

bool RunDialog(QWidget* parent, CardInfo& card, const std::wstring& title) {
  const auto& run = Services().runDialog;
  return run ? run(parent, card, title) : RunProgramDialog(parent, card, title);
}

}  // namespace

void SetCardEntryServices(CardEntryServices services) { Services() = std::move(services); }

bool EditCardDialog(QWidget* parent, CardInfo* card) {
  if (card == nullptr || !CheckModuleAccess(parent, kOperationEditCard, std::wstring())) return false;
  CardEvents& events = GetCardEvents();
  events.Modifying(card);
  const bool ok = RunDialog(parent, *card, Translate("Edit Card"));
  events.Modified(card, ok);
  return ok;
}

CardInfo* NewCardDialog(const std::string& number, QWidget* parent, int32_t classId) {
  CardManager& cards = Cards();
  CardInfo* existing = cards.FindByNumber(number);
  if (existing != nullptr && !existing->removed) return EditCardDialog(parent, existing) ? existing : nullptr;
  if (!CheckModuleAccess(parent, kOperationNewCard, Translate("New Card"))) return nullptr;
  const CPhoneNumberAX& numbers = Services().numbers ? *Services().numbers : GetPhoneNumberAX();
  std::unique_ptr<CardInfo> card = CreateCardForNumber(AnsiToWide(number), numbers);
  card->classId = classId;
  if (!RunDialog(parent, *card, Translate("New Card"))) return nullptr;
  CardInfo* added = card.get();
  return cards.AddCard(std::move(card)) ? added : nullptr;
}

CardInfo* OpenCardForCallRecord(QWidget* parent, CallRegister& entry) {
  CardManager& cards = Cards();
  const std::string number(entry.Number());
  CardInfo* card = entry.cardId != 0 ? cards.FindById(static_cast<uint32_t>(entry.cardId)) : cards.FindByNumber(number);
  if (card == nullptr || card->removed)
    card = NewCardDialog(number, parent, 0);
  else if (!EditCardDialog(parent, card))
    card = nullptr;
  if (card == nullptr) return nullptr;

  entry.cardId = static_cast<int32_t>(card->cardId);
  CallRegisterEvents& events = Services().callEvents ? *Services().callEvents : GetCallRegisterEvents();
  events.Changed(&entry);
  CallRegisterManager& log = Services().callLog ? *Services().callLog : GetCallRegisterManager();
  log.AssignCardToNumber(number, entry.cardId);
  log.MarkModified();
  return card;
}

CardCategoryDialogFactory MakeCardCategoryDialogs(CardClassManager* classes) {
  return [classes](QWidget* parent, CardCategoryDialogKind kind, int32_t classId,
                   int32_t parentId) -> std::unique_ptr<ICardCategoryDialog> {
    if (kind == CardCategoryDialogKind::kPick) {
      auto picker = std::make_unique<CCardClassSelDlg>(parent, classes);
      CCardClassSelDlg* shown = picker.get();
      return std::make_unique<CategoryDialog>(std::move(picker), [shown] { return shown->ChosenClass(); });
    }
    CardClassEditServices services;
    services.classes = classes;
    auto editor = std::make_unique<CCardClassEditDlg>(parent, services);
    CardClassEditModel& model = editor->Model();
    model.editMode = kind == CardCategoryDialogKind::kEdit;
    model.parentId = model.editMode ? parentId : classId;
    model.classId = model.editMode ? classId : 0;
    CCardClassEditDlg* shown = editor.get();
    return std::make_unique<CategoryDialog>(std::move(editor), [shown] { return shown->ClassId(); });
  };
}

void InstallCardDialogs(WindowRegistry& windows) {
  CardDialogEntries& entries = windows.cardDialogs;
  entries.editCard = [](QWidget* parent, CardInfo* card) { return EditCardDialog(parent, card); };
  entries.newCard = [](const std::string& number, QWidget* parent, int32_t classId) {
    return NewCardDialog(number, parent, classId);
  };
  entries.openCardForCallRecord = [](QWidget* parent, CallRegister& entry) { return OpenCardForCallRecord(parent, entry); };
  entries.openCount = [] { return CViewCardInfoDlg::OpenCount(); };
  // A module switch that asks for a card waits while card dialogs are open.
  windows.openCardViews = entries.openCount;

  // The card dialog and the notes dialog open each other.
  CViewCardInfoDlg::NoteDialog notes;
  notes.run = [](QWidget* parent, CardInfo* card, const std::string& number) {
    DuvozNoteEntry::Run(parent, card, nullptr, number);
  };
  notes.openCount = [] { return DuvozNoteEntry::OpenCount(); };
  CViewCardInfoDlg::SetNoteDialog(std::move(notes));
  DuvozNoteEntry::CardDialogs cards;
  cards.editCard = [](QWidget* parent, CardInfo* card) { return EditCardDialog(parent, card); };
  cards.newCard = [](QWidget* parent, const std::string& number) { return NewCardDialog(number, parent, 0); };
  cards.openCardDialogs = [] { return CViewCardInfoDlg::OpenCount(); };
  DuvozNoteEntry::SetCardDialogs(std::move(cards));
}
