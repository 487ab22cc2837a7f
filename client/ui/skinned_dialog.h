#pragma once
// The base of the program's dialogs, popups and embedded pages, and the handler that skins them.
//
// A dialog's layout is written in code: the constructor of a derived dialog creates its controls
// at their places in the client area (as if under a system caption) and gives each the object
// name of its control id (SetControlId); the dialog's object name is its template id. When the
// dialog is first shown the handler skins it:
//   - a top-level dialog loses the system frame; its children move 22 px down below the skinned
//     26-px caption strip, which shows the title in bold and a close button (id 6000, key "Exit"),
//     and drags the window; the window takes the shape of the skin's "popup" region;
//   - children whose bottom lies near the dialog's bottom move 5 px up, above the frame;
//   - edits, list views and tree views lose their own borders and get skinned frames; skinned
//     buttons and combo boxes are recorded under their ids;
//   - an edit lower than two text lines becomes a one-line edit with its text 1 px inside; the
//     vertical scroll bar of a multi-line edit shows only when its lines (12 px each) overflow;
//   - texts and backgrounds take the skin's colours through the widgets' palettes; a child that
//     fills its own background gets the dialog's pattern lined up with the dialog's;
//   - F1 opens the program's help.
//
// Messages the controls of the old toolkit sent to their parent window are Qt signals here, with
// the same arguments (a button's click is QAbstractButton::clicked); ids that cross threads or
// libraries stay message-window messages (platform/msgwin).
#include <QBrush>
#include <QDialog>
#include <QPointer>
#include <QString>
#include <map>
#include <memory>
#include <string>
#include <vector>

// The dialog hands out its skinned buttons and combo boxes through guarded pointers, which need
// the complete classes.
#include "ui/skinned_button.h"
#include "ui/skinned_combo.h"

class QPainter;

// True while Shift or Ctrl is held, as seen by the skinned dialogs; lists read them for multiple
// selection. GUI thread only.
bool ShiftKeyDown();
bool ControlKeyDown();

// Object names carry control ids.
void SetControlId(QWidget* control, int id);
int ControlId(const QWidget* control);  // -1 when the name is not an id

class SkinWindowHandler : public QObject {
 public:
  static constexpr int kCloseButtonId = 6000;
  static constexpr const wchar_t* kCloseButtonKey = L"Exit";
  static constexpr int kCaptionHeight = 26;
  static constexpr int kFrameInset = 5;

  explicit SkinWindowHandler(QWidget* dialog);
  ~SkinWindowHandler() override;

  // Serves another window: the previous one stops following skin changes.
  void Attach(QWidget* dialog);

  bool showToolbarStrip = false;
  bool showPanelFrame = true;
  bool moduleViewMode = false;
  std::wstring title;
  std::wstring backgroundKey;  // empty: "background"

  void OnInitDialog();
  void Relayout();
  // Starts dragging the window when the point (client coordinates) lies in the caption strip.
  bool OnLButtonDown(const QPoint& point);
  void Paint(QPainter& painter);
  void ApplyPalettes();
  void OnDestroy();
  // Shows or hides a recorded multi-line edit's vertical scroll bar for its line count.
  void UpdateEditScrollBar(QWidget* edit);
  void UpdateEditScrollBars();

  bool IsTopLevel() const;
  bool CaptionRemoved() const { return captionRemoved_; }
  SkinnedButton* CloseButton() const { return closeButton_; }
  SkinnedButton* GetSkinnedButton(int id) const;
  SkinnedComboBox* GetSkinnedComboBox(int id) const;
  void UnskinButton(int id);
  void UnskinComboBox(int id);
  void UnskinControlFrame(int id);
  void SetControlToolTip(int id, const std::wstring& text);
  std::wstring ControlToolTip(int id) const;
  bool HasControlFrame(int id) const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct EditFrame {
    QPointer<QWidget> control;
    bool hadFrame = false;
    bool oneLine = false;  // made a one-line edit: Enter belongs to the dialog
  };
  QWidget* Child(int id) const;
  void ArrangeChildren();
  void SkinChildControls();
  void DrawFrame(QPainter& painter);
  void DrawChildFrames(QPainter& painter);
  // Whether one of the frame's lines runs through the inside of a shown control other than own.
  bool FrameCrossesControl(const QRect& frame, const QWidget* own) const;
  void ApplyEditPalette(QWidget* edit);
  void FitOneLine(QWidget* edit);
  void AlignBackground(QWidget* child);
  bool ForwardEnter(QWidget* edit, QKeyEvent* event);
  std::vector<std::wstring> EditSections(QWidget* edit) const;

  QPointer<SkinnedButton> closeButton_;
  bool captionRemoved_ = false;
  std::map<int, EditFrame> editFrames_;
  std::map<int, QPointer<QWidget>> listViewFrames_, treeViewFrames_;
  std::map<int, QPointer<SkinnedButton>> buttons_;
  std::map<int, QPointer<SkinnedComboBox>> combos_;
  std::map<int, std::wstring> tooltips_;
  QPointer<QWidget> dialog_;
  std::wstring paletteSkin_;
  QBrush background_;
};

class SkinnedDialog : public QDialog {
 public:
  SkinnedDialog(int templateId, QWidget* parent);
  ~SkinnedDialog() override;

  int TemplateId() const { return templateId_; }

  // Set by a derived dialog in its constructor, before the dialog is shown.
  void SetShowToolbarStrip(bool on) { handler_->showToolbarStrip = on; }
  void SetShowPanelFrame(bool on) { handler_->showPanelFrame = on; }
  void SetModuleViewMode(bool on) { handler_->moduleViewMode = on; }
  void SetTitle(const std::wstring& title) { handler_->title = title; }
  void SetBackgroundKey(const std::wstring& key) { handler_->backgroundKey = key; }

  // Makes the dialog a page embedded in the window it is created in (no caption, no frame, no
  // close button); set in the constructor.
  void SetChildPage();
  // Shows the dialog without a modal loop: a window of its own, or a page of parent.
  virtual void CreateModeless(QWidget* parent);
  // The dialog running modally on top of this one: closed first when this one closes.
  void SetModalChild(QWidget* child) { modalChild_ = child; }

  // A window the dialog stands over: its parent's window, else (made without a parent) the
  // window that was active when it was first shown; null for none.
  QWidget* OwnerWindow() const;
  // The dialog is a window of its own over the desktop (a notice that shows while the main window
  // is hidden): it stands over no window of the program. Set before it is shown.
  void SetStandsAlone() { standsAlone_ = true; }

  SkinnedButton* GetSkinnedButton(int id) const { return handler_->GetSkinnedButton(id); }
  SkinnedComboBox* GetSkinnedComboBox(int id) const { return handler_->GetSkinnedComboBox(id); }
  void UnskinButton(int id) { handler_->UnskinButton(id); }
  void UnskinComboBox(int id) { handler_->UnskinComboBox(id); }
  void UnskinControlFrame(int id) { handler_->UnskinControlFrame(id); }
  // The children lying inside the control (a group box's members) in child order, then the
  // control itself; empty when there is no such control.
  std::vector<QWidget*> GetControlsInside(int id) const;
  // From now on the dialog saves its controls (UpdateData(true)) whenever it or an edit loses focus.
  void SetAutoUpdateData() { autoUpdate_ = true; }
  void SetControlToolTip(int id, const std::wstring& text) { handler_->SetControlToolTip(id, text); }

  SkinWindowHandler& Handler() { return *handler_; }
  // Skins the dialog now when it was not yet shown.
  void EnsureInitialised();

  // Moves data between the controls and the dialog's fields (true: from the controls).
  virtual void UpdateData(bool save) { (void)save; }
  void AutoUpdate();

  // F1: the program's help, from its start.
  virtual void OnHelpInfo();

 protected:
  // Runs once, before the dialog is first shown; derived dialogs call the base first.
  virtual void OnInitDialog();

  bool event(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  std::unique_ptr<SkinWindowHandler> handler_;
  int templateId_;
  // Chooses the owner and the title of a window as it shows.
  void PrepareWindow();

  QPointer<QWidget> modalChild_;
  QPointer<QWidget> owner_;
  bool standsAlone_ = false;
  bool childPage_ = false;
  bool initialised_ = false;
  bool autoUpdate_ = false;
  bool updating_ = false;
  bool dragging_ = false;
  QPoint dragOffset_;
};
