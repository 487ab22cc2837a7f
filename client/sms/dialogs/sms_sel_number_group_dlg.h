#pragma once
// The number picker's window (template 120): the found numbers of the cards with their check
// boxes on the left, the chosen numbers on the right, typed numbers below. The rules are the
// model's; the window passes the user's selection in and shows the model's lists. After OK the
// caller reads Chosen().
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "sms/number_picker_model.h"
#include "ui/skinned_button.h"
#include "ui/skinned_combo.h"
#include "ui/skinned_dialog.h"

class CEnhancedListCtrl;
class QLabel;
class QLineEdit;
class QTextEdit;

// The category picker, run as the picker's modal child.
class ICardClassPicker {
 public:
  virtual ~ICardClassPicker() = default;
  // The window, registered as the modal child while it runs (closed first when the owner closes).
  virtual QWidget* Window() = 0;
  // Runs modally; true with OK.
  virtual bool Run() = 0;
  virtual int32_t ChosenClass() const = 0;
};
using CardClassPickerFactory = std::function<std::unique_ptr<ICardClassPicker>(QWidget* parent, int32_t current)>;

class CSmsSelNumberGroupDlg : public SkinnedDialog {
 public:
  static constexpr int kTemplateId = 120;
  enum ControlId {
    kAddFound = 1002,
    kRemoveChosen = 1068,
    kRemoveAll = 1069,
    kAddTyped = 1090,
    kSearch = 1108,
    kChooseCategory = 1109,
    kTypedEdit = 1182,
    kCategoryPath = 1246,
    kKeywordEdit = 1253,
    kFoundList = 1285,
    kChosenList = 1291,
    kFoundCounter = 1320,
    kChosenCounter = 1354,
    kTickSms = 1418,
    kUntickAll = 1419,
    kTickAll = 1420,
    kInvertTicks = 1421,
  };

  // cards and numbers: where cards and a number's card come from; pickCategory builds the
  // category picker (none: the button does nothing).
  CSmsSelNumberGroupDlg(QWidget* parent, const IPickerCardSource& cards, const ISmsCardDirectory& numbers,
                        uint32_t insidePhoneLength, std::string localCode, CardClassPickerFactory pickCategory);
  ~CSmsSelNumberGroupDlg() override;

  const std::vector<GenSelTelInfo>& Chosen() const { return model_.Chosen(); }
  NumberPickerModel& Model() { return model_; }
  CEnhancedListCtrl* FoundList() const { return found_; }
  CEnhancedListCtrl* ChosenList() const { return chosen_; }
  QLineEdit* KeywordEdit() const { return keyword_; }
  QTextEdit* TypedEdit() const { return typed_; }

  void Search();
  void AddFoundNumbers();
  void AddTypedNumbers();
  void RemoveChosenNumbers();
  void RemoveAllChosen();
  void OnChooseCategory();

 protected:
  void OnInitDialog() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void RefillFound();
  void RefillChosen();
  void UpdateCounters();
  // Numbers that went back to the end of the found list are shown there, selected.
  void ShowMovedBack(std::size_t moved);
  std::vector<bool> SelectedRows(CEnhancedListCtrl* list) const;
  void OnFoundChanged(int row, bool ticked);

  NumberPickerModel model_;
  CardClassPickerFactory pickCategory_;
  CEnhancedListCtrl* found_ = nullptr;
  CEnhancedListCtrl* chosen_ = nullptr;
  QLineEdit* keyword_ = nullptr;
  QTextEdit* typed_ = nullptr;
  QLabel* path_ = nullptr;
  QLabel* foundCounter_ = nullptr;
  QLabel* chosenCounter_ = nullptr;
  bool refilling_ = false;
};
