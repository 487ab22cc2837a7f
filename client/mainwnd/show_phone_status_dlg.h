#pragma once
// The caller panel of a module view: a child window that shows who is on the line, drawn on the
// skin's "PhoneStatusBk", with the card and notes buttons at its bottom. The drawing and the
// buttons are shared with the incoming-call popup.
#include <QFont>
#include <QRect>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <string>
#include <vector>

#include "mainwnd/caller_display.h"
#include "mainwnd/rules/phone_status.h"
#include "ui/painted_text.h"

class QPainter;
class SkinnedButton;

namespace callerid {
inline constexpr int kViewCardButton = 1073;
inline constexpr int kDuvozNoteButton = 3003;
inline constexpr int kTextArea = 3072;
// The colours of the category line.
inline constexpr QRgb kVipColour = 0xFF0AE60A;        // RGB (10, 230, 10)
inline constexpr QRgb kBlacklistColour = 0xFFE60A0A;  // RGB (230, 10, 10)
}  // namespace callerid

// One line of a caller window as it is drawn.
struct PhoneStatusLineBox {
  int line = 0;   // its index in the status's lines
  QString text;   // whole
  QString shown;  // as drawn
  QRect row;      // the row it is drawn in
  QRect box;      // where its glyphs stand
  QFont font;
  Qt::Alignment align;
  bool category = false;
  // The caller's name or number, or the number's place.
  bool outsideData = false;
};

// The lines that say something, from the rectangle's top: the title large and centred, the number
// line centred, the others left-aligned, each on one line, 3 px apart. The program's own texts (the
// title, the running texts, the category) are whole: too wide, they are drawn smaller. The caller's
// name or number and the number's place keep their size and are cut with an ellipsis. Lines that
// would reach below bottomLimit come closer, start higher (up to highestTop), and get smaller
// until they fit.
std::vector<PhoneStatusLineBox> LayoutPhoneStatusLines(const PhoneStatusImpl& status, const QRect& rect,
                                                       int bottomLimit, int highestTop);
void DrawPhoneStatusLines(QPainter& painter, const std::vector<PhoneStatusLineBox>& boxes,
                          const PhoneStatusImpl& status);
std::vector<PaintedText> PaintedPhoneStatusTexts(const std::vector<PhoneStatusLineBox>& boxes);
// The whole lines below the title when one of them is cut, else empty.
QString PhoneStatusToolTip(const std::vector<PhoneStatusLineBox>& boxes);

// The card button (1073, "ViewCard") and the notes button (3003, "DuvozNote") of a caller window,
// connected to the status's commands.
void SubclassCallerButtons(QWidget* owner, PhoneStatusImpl& status, SkinnedButton*& viewCard,
                           SkinnedButton*& duvozNote);
// Enables the buttons and names what each does in its tooltip, as the card shown asks.
void SetCallerButtonStates(SkinnedButton* viewCard, SkinnedButton* duvozNote, bool viewCardEnabled,
                           bool duvozNoteEnabled, bool cardShown);
// Both keep their sizes; their bottoms 15 px above the owner's bottom, the card button ending 5 px
// left of the centre, the notes button starting 5 px right of it.
void LayoutCallerButtons(const QWidget* owner, QWidget* viewCard, QWidget* duvozNote);

class CShowPhoneStatusDlg final : public QWidget,
                                  public ICallerDisplay,
                                  public IPhoneStatusOwner,
                                  public IPaintedTexts,
                                  public PhoneStatusImpl {
 public:
  static constexpr int kTemplateId = 122;
  static constexpr int kWidth = 151;
  static constexpr int kHeight = 116;

  CShowPhoneStatusDlg();
  ~CShowPhoneStatusDlg() override;

  // Becomes a shown child of the parent, its buttons laid out.
  void Create(QWidget* parent);

  // ICallerDisplay. The incoming number loses its virtual-number prefix, any other number its dial
  // prefixes.
  void SetCard(const CardInfo* card) override { PhoneStatusImpl::SetCard(card); }
  void SetCallRegister(const CallRegister* entry) override { PhoneStatusImpl::SetCallRegister(entry); }
  void SetCallState(int32_t lineState, int32_t incomingKind, const std::string& number) override;
  void SetStatusTexts(const std::wstring& text1, const std::wstring& text2) override {
    PhoneStatusImpl::SetStatusTexts(text1, text2);
  }

  std::wstring GetTitle() const override;
  bool ShowNumberLine() const override;

  int32_t lineState() const { return lineState_; }
  int32_t incomingKind() const { return incomingKind_; }
  SkinnedButton* viewCardButton() const { return viewCardButton_; }
  SkinnedButton* duvozNoteButton() const { return duvozNoteButton_; }

  // IPhoneStatusOwner
  bool IsOwnerVisible() const override { return isVisible(); }
  QWidget* OwnerWidget() override { return this; }
  void SetButtonStates(bool viewCardEnabled, bool duvozNoteEnabled) override;
  void InvalidateText() override;

  // IPaintedTexts: the lines.
  std::vector<PaintedText> PaintedTexts() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool event(QEvent* event) override;

 private:
  std::vector<PhoneStatusLineBox> LineBoxes() const;

  int32_t lineState_ = 0;
  int32_t incomingKind_ = 0;
  SkinnedButton* viewCardButton_ = nullptr;
  SkinnedButton* duvozNoteButton_ = nullptr;
};
