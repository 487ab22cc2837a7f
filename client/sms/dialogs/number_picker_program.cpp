#include "sms/dialogs/number_picker_program.h"

#include "app/settings.h"
#include "contacts/dialogs/card_dialog_entries.h"
#include "sms/dialogs/sms_sel_number_group_dlg.h"
#include "sms/program_contacts.h"
#include "ui/skinned_dialog.h"

namespace {

// The contacts' category picker as the number picker runs it.
class ProgramCategoryPicker final : public ICardClassPicker {
 public:
  explicit ProgramCategoryPicker(std::unique_ptr<ICardCategoryDialog> dialog) : dialog_(std::move(dialog)) {}
  QWidget* Window() override { return dialog_->Window(); }
  bool Run() override { return dialog_->Run(); }
  int32_t ChosenClass() const override { return dialog_->ChosenClass(); }

 private:
  std::unique_ptr<ICardCategoryDialog> dialog_;
};

}  // namespace

std::optional<std::vector<GenSelTelInfo>> PickProgramNumberRecords(QWidget* parent) {
  static const ProgramPickerCards cards;
  const SettingsRecord& settings = CurrentSettings();
  CardClassPickerFactory pickCategory = [](QWidget* owner, int32_t current) -> std::unique_ptr<ICardClassPicker> {
    auto dialog = MakeCardCategoryDialogs(nullptr)(owner, CardCategoryDialogKind::kPick, current, 0);
    return dialog ? std::make_unique<ProgramCategoryPicker>(std::move(dialog)) : nullptr;
  };
  CSmsSelNumberGroupDlg picker(parent, cards, GetProgramCardDirectory(), settings.sp_insidephlen, settings.sp_localcode,
                               std::move(pickCategory));
  auto* owner = dynamic_cast<SkinnedDialog*>(parent);
  if (owner) owner->SetModalChild(&picker);
  const int result = picker.exec();
  if (owner) owner->SetModalChild(nullptr);
  if (result != QDialog::Accepted) return std::nullopt;
  return picker.Chosen();
}
