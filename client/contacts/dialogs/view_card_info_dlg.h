#pragma once
// The card dialog (template 3066): one contact card shown and edited, for a new card as for a
// stored one. The rules are CardDialogModel's; the window shows its texts, passes the user's
// changes in, draws the default-SMS marker and opens the category and notes dialogs.
#include <QPixmap>
#include <QPointer>
#include <QRect>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "contacts/card_dialog_model.h"
#include "ui/skinned_dialog.h"

class CardClassManager;
class CardManager;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;
class QTimer;
class SettingsRecord;

// A category dialog run as the card dialog's modal child: the picker, or the editor making a new
// category or editing one.
class ICardCategoryDialog {
 public:
  virtual ~ICardCategoryDialog() = default;
  // The window, the card dialog's modal child while it runs.
  virtual QWidget* Window() = 0;
  // Modal; true with OK.
  virtual bool Run() = 0;
  // After OK: the category picked or saved.
  virtual int32_t ChosenClass() const = 0;
};
enum class CardCategoryDialogKind { kPick, kNew, kEdit };
// classId: the current category (kPick), the new category's parent (kNew) or the category edited
// (kEdit); parentId: the edited category's parent (kEdit only). Null: the button does nothing.
using CardCategoryDialogFactory = std::function<std::unique_ptr<ICardCategoryDialog>(
    QWidget* parent, CardCategoryDialogKind kind, int32_t classId, int32_t parentId)>;

// What the dialog works with beside the card.
struct CardDialogContext {
  CardDialogContext(CardManager& cards, const CardClassManager& classes, SettingsRecord& settings)
      : cards(cards), classes(classes), settings(settings) {}

  CardManager& cards;
  const CardClassManager& classes;
  SettingsRecord& settings;
  // The main window's SMS module is on: the default-SMS bands and marker are offered.
  bool smsModuleOn = false;
  // The marker of the default SMS number (icon 16 of the shared 20 x 20 icons).
  QPixmap smsMarker;
  CardCategoryDialogFactory categoryDialogs;
};

class CViewCardInfoDlg : public SkinnedDialog {
 public:
  static constexpr int kTemplateId = 3066;
  // The band of a default-SMS row starts here; the marker is drawn here.
  static constexpr int kBandLeft = 15;
  static constexpr int kTooltipDelayMs = 100;

  // The notes dialog as the card dialog opens it: run (parent, card, number) and the count of
  // notes dialogs open now. Without run the note button stays hidden.
  struct NoteDialog {
    std::function<void(QWidget* parent, CardInfo* card, const std::string& number)> run;
    std::function<int()> openCount;
  };
  static void SetNoteDialog(NoteDialog dialog);
  static const NoteDialog& GetNoteDialog();

  // Card dialogs open now: raised by the constructor, lowered by the destructor.
  static int OpenCount();

  CViewCardInfoDlg(QWidget* parent, CardInfo& card, const std::wstring& title, CardDialogContext context);
  ~CViewCardInfoDlg() override;
  CViewCardInfoDlg(const CViewCardInfoDlg&) = delete;
  CViewCardInfoDlg& operator=(const CViewCardInfoDlg&) = delete;

  // Runs modally; true with OK (the card then holds what was entered).
  bool Run();

  CardDialogModel& Model() { return model_; }
  QWidget* Control(int id) const;
  // The band of row 0-4 of the default SMS numbers, in the dialog's coordinates.
  QRect SmsBand(int row) const;
  // The row whose band holds the point, -1 when none (or while the SMS module is off).
  int SmsRowAt(QPoint point) const;
  const std::wstring& TooltipText() const { return tooltip_; }
  bool TooltipShown() const { return tooltipShown_; }

  // The handlers, as the buttons run them.
  void OnOK();
  void OnSelectClass();
  void OnNewClass();
  void OnEditClass();
  void OnCopy();
  void OnNote();
  void OnSmsBandClicked(int row);
  // Moves the controls' texts into the model.
  void ReadControls();

 protected:
  void OnInitDialog() override;
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void Build();
  void FillControls();
  void ShowClassPath();
  void RunCategoryDialog(CardCategoryDialogKind kind, int32_t classId, int32_t parentId);
  void OnTextEdited(int id);
  void SetControlText(int id, const std::wstring& text);
  std::wstring ControlText(int id) const;
  void UpdateHover(QPoint point);
  void UpdateNoteButton();

  CardInfo& card_;
  CardDialogContext context_;
  CardDialogModel model_;
  std::map<int, QPointer<QWidget>> controls_;
  // What each text control held after the last accepted change.
  std::map<int, std::wstring> shown_;
  std::array<QRadioButton*, 3> typeButtons_{};
  QTimer* tooltipTimer_ = nullptr;
  std::wstring tooltip_;
  bool tooltipShown_ = false;
  int hoverRow_ = -1;
  bool filling_ = false;
};
