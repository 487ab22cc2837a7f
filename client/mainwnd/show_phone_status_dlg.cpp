/*
 * Lays out and draws the text lines of a caller window, and provides the panel that shows them
 * above two buttons. LayoutPhoneStatusLines turns the status into positioned boxes, and painting,
 * the tooltip and the list of painted texts all work from such boxes, so they agree on what is
 * shown and what is cut. The panel recomputes the boxes on each use and stores none. A new call
 * state goes through SetCallState, which stores the state, sets the number and refreshes;
 * InvalidateText then renews the tooltip and asks for a repaint.
 */
#include "mainwnd/show_phone_status_dlg.h"

#include <QEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>
#include <QStringList>

#include <algorithm>

#include "app/language.h"
#include "contacts/card_info.h"

#include "media/phone_number.h"
#include "ui/dialog_layout.h"
#include "ui/help_window.h"
#include "ui/plain_text.h"
#include "ui/skin_manager.h"
#include "ui/skinned_button.h"
#include "ui/skinned_dialog.h"

namespace {

// No line of a caller window is drawn smaller than this, in pixels.
constexpr int kSmallestPixels = 9;

QFont WithPixels(QFont font, int pixels) {
  font.setPixelSize(pixels);
  return font;
}

// The largest size up to pixels at which the text fits the width, not below the smallest.
int FittingPixels(const QFont& font, int pixels, const QString& text, int width) {
  while (pixels > kSmallestPixels && QFontMetrics(WithPixels(font, pixels)).horizontalAdvance(text) > width) --pixels;
  // At the smallest size the text may still be too wide; the layout then cuts it with an ellipsis.
  return pixels;
}

}  // namespace

// Returns one box for each line that is not empty, from top to bottom. Empty lines take no space,
// so a box's position in the result can differ from its line number, which is why the box carries
// that number.
std::vector<PhoneStatusLineBox> LayoutPhoneStatusLines(const PhoneStatusImpl& status, const QRect& rect,
                                                       int bottomLimit, int highestTop) {
  std::vector<PhoneStatusLineBox> boxes;
  const std::vector<std::wstring>& lines = status.lines();
  if (lines.empty()) return boxes;
  const QFont lineFont = GetSkinManager().GetFont(SkinManager::kDefaultGuiFont, 10);
  const QFont titleFont = GetSkinManager().GetFont(SkinManager::kDefaultGuiFont, 16);
  const int category = status.categoryLine();
  const bool statusShown = !status.statusText1().empty() || !status.statusText2().empty();

  // The lines that say something, each with the largest size it may take: the program's own texts
  // (the title, the running texts, the category) shrink until they fit the width; the caller's
  // name or number and the number's place, which come from outside, keep their size and may be cut.
  struct Row {
    int line;
    QString text;
    QFont font;
    int pixels;
    bool outside;
  };
  std::vector<Row> rows;
  for (int i = 0; i < static_cast<int>(lines.size()); ++i) {
    const QString text = QString::fromStdWString(lines[static_cast<size_t>(i)]);
    if (text.isEmpty()) continue;
    const QFont& font = i == 0 ? titleFont : lineFont;
    const bool outside = i == 1 || (!statusShown && i >= 2 && i != category);
    const int pixels = outside ? font.pixelSize() : FittingPixels(font, font.pixelSize(), text, rect.width());
    rows.push_back({i, text, font, pixels, outside});
  }

  // The lines stand 3 px apart from the rectangle's top. Where they would reach below the limit
  // they come closer together, start higher (up to highestTop), and then the title and at last all
  // lines get smaller, until they fit.
  const auto pixelsOf = [](const Row& row, int titleCap, int lineCap) {
    // The caps can only lower a size: a line already shrunk to 9 px to fit the width stays at 9
    // under a cap of 12.
    return std::min(row.pixels, row.line == 0 ? titleCap : lineCap);
  };
  // Computes the lower edge of the last line for a trial setting. Example: heights 20, 14 and 14
  // from top 10 with gap 3 add up to 67, and taking off the gap after the last line gives 64.
  const auto bottomOf = [&](int top, int gap, int titleCap, int lineCap) {
    int y = top;
    for (const Row& row : rows)
      y += QFontMetrics(WithPixels(row.font, pixelsOf(row, titleCap, lineCap))).height() + gap;
    return y - gap;
  };
  int top = rect.top(), gap = 3, titleCap = titleFont.pixelSize(), lineCap = lineFont.pixelSize();
  // Captures the four layout values by reference, so each call tests the settings as the steps
  // below have left them. The title first shrinks down to the size of the other lines, and from
  // there both shrink together.
  const auto fits = [&] { return bottomOf(top, gap, titleCap, lineCap) <= bottomLimit; };
  if (!fits()) gap = 1;
  // The minimum keeps a highestTop that lies below the present top from pushing the lines down.
  if (!fits()) top = std::min(top, highestTop);
  while (!fits() && titleCap > lineCap) --titleCap;
  while (!fits() && lineCap > kSmallestPixels) titleCap = --lineCap;

  // If the lines do not fit even at the smallest size, they are still placed and run past the
  // limit.
  int y = top;
  for (const Row& row : rows) {
    const QFont font = WithPixels(row.font, pixelsOf(row, titleCap, lineCap));
    const QFontMetrics metrics(font);
    const QRect line(rect.left(), y, rect.width(), metrics.height());
    // A shown text that differs from the full one is what later tells PhoneStatusToolTip that the
    // line was cut.
    const QString shown = metrics.elidedText(row.text, Qt::ElideRight, rect.width());
    const Qt::Alignment align = row.line <= 1 ? Qt::AlignHCenter : Qt::AlignLeft;
    const int width = metrics.horizontalAdvance(shown);
    // The row spans the full width and is used for drawing, while the box encloses just the text.
    // Example: a text 120 px wide centred in 200 px starts 40 px from the left.
    const int left = align & Qt::AlignHCenter ? line.left() + (line.width() - width) / 2 : line.left();
    boxes.push_back({row.line, row.text, shown, line, QRect(left, line.top(), width, line.height()), font, align,
                     row.line == category, row.outside});
    y += metrics.height() + gap;
  }
  return boxes;
}

void DrawPhoneStatusLines(QPainter& painter, const std::vector<PhoneStatusLineBox>& boxes,
                          const PhoneStatusImpl& status) {
  painter.save();
  painter.setBackgroundMode(Qt::TransparentMode);
  // The caller's pen gives the colour of ordinary lines, so it must be set before the call. Saving
  // and restoring the painter keeps the font and pen changes made here from leaking out.
  const QColor text = painter.pen().color();
  const QColor categoryColour =
      QColor::fromRgba(status.categoryType() == kCardVip ? callerid::kVipColour : callerid::kBlacklistColour);
  for (const PhoneStatusLineBox& box : boxes) {
    if (box.shown.isEmpty()) continue;
    painter.setFont(box.font);
    painter.setPen(box.category ? categoryColour : text);
    painter.drawText(box.row, box.align | Qt::AlignTop | Qt::TextSingleLine | Qt::TextDontClip, box.shown);
  }
  painter.restore();
}

std::vector<PaintedText> PaintedPhoneStatusTexts(const std::vector<PhoneStatusLineBox>& boxes) {
  std::vector<PaintedText> texts;
  for (const PhoneStatusLineBox& box : boxes)
    if (!box.text.isEmpty()) texts.push_back({box.text, box.shown, box.box, box.outsideData});
  return texts;
}

// Gives an empty string while every line is shown whole. Once one line is cut, the tooltip lists
// the full text of all lines except the title, not just the cut one.
QString PhoneStatusToolTip(const std::vector<PhoneStatusLineBox>& boxes) {
  bool cut = false;
  QStringList lines;
  for (const PhoneStatusLineBox& box : boxes) {
    cut = cut || box.shown != box.text;
    if (box.line > 0 && !box.text.isEmpty()) lines.push_back(box.text);
  }
  return cut ? lines.join(u'\n') : QString();
}

// Puts skinned buttons in the place of the owner's plain controls and returns them through the two
// references. The click handlers hold status by reference, so it must live as long as the buttons
// can be clicked.
void SubclassCallerButtons(QWidget* owner, PhoneStatusImpl& status, SkinnedButton*& viewCard,
                           SkinnedButton*& duvozNote) {
  auto make = [owner](int id, const wchar_t* key) {
    // The old control is looked up before the new button takes the same id, and deleted before
    // SetControlId, so that one direct child answers to that id.
    QWidget* existing = owner->findChild<QWidget*>(QString::number(id), Qt::FindDirectChildrenOnly);
    auto* button = new SkinnedButton(key, owner);
    if (existing) {
      button->setGeometry(existing->geometry());
      delete existing;
    }
    SetControlId(button, id);
    button->UpdateShape();
    button->setEnabled(false);
    button->show();
    return button;
  };
  viewCard = make(callerid::kViewCardButton, L"ViewCard");
  duvozNote = make(callerid::kDuvozNoteButton, L"DuvozNote");
  SetCallerButtonStates(viewCard, duvozNote, false, false, false);
  QObject::connect(viewCard, &QAbstractButton::clicked, owner, [&status] { status.OnViewCard(); });
  QObject::connect(duvozNote, &QAbstractButton::clicked, owner, [&status] { status.OnDuvozNote(); });
}

// Either button may be null and is then skipped.
void SetCallerButtonStates(SkinnedButton* viewCard, SkinnedButton* duvozNote, bool viewCardEnabled,
                           bool duvozNoteEnabled, bool cardShown) {
  // Greyed, a button still says what it does.
  if (viewCard) {
    viewCard->setEnabled(viewCardEnabled);
    viewCard->setToolTip(QString::fromStdWString(Translate(ViewCardButtonTooltip(cardShown))));
  }
  if (duvozNote) {
    duvozNote->setEnabled(duvozNoteEnabled);
    duvozNote->setToolTip(QString::fromStdWString(Translate(DuvozNoteButtonTooltip())));
  }
}

// Places the buttons on both sides of the centre line, 15 px above the bottom. Example: in a
// window 200 px wide the left button ends at 95 and the right one starts at 105. The sizes stay as
// they are, so it has to run again after each resize of the owner.
void LayoutCallerButtons(const QWidget* owner, QWidget* viewCard, QWidget* duvozNote) {
  if (!owner || !viewCard || !duvozNote) return;
  const QRect client = owner->rect();
  const int bottom = client.height() - 15;
  const int centre = client.width() / 2;
  viewCard->move(centre - 5 - viewCard->width(), bottom - viewCard->height());
  duvozNote->move(centre + 5, bottom - duvozNote->height());
}

CShowPhoneStatusDlg::CShowPhoneStatusDlg() : QWidget(nullptr), PhoneStatusImpl(static_cast<IPhoneStatusOwner&>(*this)) {
  setObjectName(QString::number(kTemplateId));
  // A cut name or place shows whole in the tooltip, as it stands.
  InstallPlainToolTips();
  resize(kWidth, kHeight);
  ScaleDialogLayout(this, kLayoutMeasureUnits);
  // The buttons have to exist before they are laid out, and the size must be scaled before that,
  // as their places are derived from it.
  SubclassCallerButtons(this, *this, viewCardButton_, duvozNoteButton_);
  LayoutCallerButtons(this, viewCardButton_, duvozNoteButton_);
  GetSkinManager().RegisterWindow(this);
}

CShowPhoneStatusDlg::~CShowPhoneStatusDlg() { GetSkinManager().UnregisterWindow(this); }

void CShowPhoneStatusDlg::Create(QWidget* parent) {
  // Changing the parent hides a widget in Qt, so the show below is needed even if the panel was
  // visible before.
  setParent(parent, Qt::Widget);
  LayoutCallerButtons(this, viewCardButton_, duvozNoteButton_);
  show();
}

void CShowPhoneStatusDlg::SetCallState(int32_t lineState, int32_t incomingKind, const std::string& number) {
  // The state is stored first because GetTitle and ShowNumberLine read these members, and the
  // refresh must not see those of the last call.
  lineState_ = lineState;
  incomingKind_ = incomingKind;
  const CPhoneNumberAX& numbers = GetPhoneNumberAX();
  // A nonzero incoming kind has the virtual number prefix removed, any other call the dial
  // prefixes.
  SetNumber(incomingKind != 0 ? numbers.StripVirtualNumberPrefix(number) : numbers.StripDialPrefixes(number));
  Refresh();
}

std::wstring CShowPhoneStatusDlg::GetTitle() const { return PanelTitle(lineState_); }

bool CShowPhoneStatusDlg::ShowNumberLine() const {
  return PanelShowsNumberLine(lineState_, incomingKind_, shownNumber());
}

void CShowPhoneStatusDlg::SetButtonStates(bool viewCardEnabled, bool duvozNoteEnabled) {
  SetCallerButtonStates(viewCardButton_, duvozNoteButton_, viewCardEnabled, duvozNoteEnabled, shownCard() != nullptr);
}

void CShowPhoneStatusDlg::InvalidateText() {
  // Only the strip above the buttons is repainted, as the lines are laid out to end there.
  const int top = viewCardButton_ ? viewCardButton_->y() : height();
  setToolTip(PhoneStatusToolTip(LineBoxes()));
  update(QRect(0, 0, width(), top));
}

std::vector<PhoneStatusLineBox> CShowPhoneStatusDlg::LineBoxes() const {
  // The same margin on the right, so that centred lines stand in the middle; short of room the
  // lines may start 2 px below the top.
  const int buttonsTop = viewCardButton_ ? viewCardButton_->y() - 2 : height();
  return LayoutPhoneStatusLines(*this, rect().adjusted(10, 10, -10, 0), buttonsTop, 2);
}

std::vector<PaintedText> CShowPhoneStatusDlg::PaintedTexts() const { return PaintedPhoneStatusTexts(LineBoxes()); }

void CShowPhoneStatusDlg::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // Without a skin brush nothing is filled here and the text goes onto the widget's own
  // background.
  if (std::optional<QBrush> brush = GetSkinManager().GetBrush(L"PhoneStatusBk")) painter.fillRect(rect(), *brush);
  painter.setPen(palette().color(QPalette::WindowText));
  DrawPhoneStatusLines(painter, LineBoxes(), *this);
}

void CShowPhoneStatusDlg::hideEvent(QHideEvent* event) {
  // Hiding is passed on after the base class has handled it, while showing is passed on in event
  // before the base class sees it.
  QWidget::hideEvent(event);
  OnShowWindow(false);
}

void CShowPhoneStatusDlg::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  LayoutCallerButtons(this, viewCardButton_, duvozNoteButton_);
}

void CShowPhoneStatusDlg::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_F1) {
    ShowHelpTopic(std::wstring());
    // Accepting the key keeps F1 from travelling on to the parent window.
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

bool CShowPhoneStatusDlg::event(QEvent* event) {
  if (event->type() == QEvent::Show) OnShowWindow(true);
  return QWidget::event(event);
}
