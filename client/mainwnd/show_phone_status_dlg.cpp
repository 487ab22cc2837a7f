#include "mainwnd/show_phone_status_dlg.h"

#include <QEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>
#include <QStringList>

#include <algorithm>
#include <climits>

#include "contacts/card_info.h"

#include "media/phone_number.h"
#include "ui/dialog_layout.h"
#include "ui/help_window.h"
#include "ui/plain_text.h"
#include "ui/skin_manager.h"
#include "ui/skinned_button.h"
#include "ui/skinned_dialog.h"

std::vector<PhoneStatusLineBox> LayoutPhoneStatusLines(const PhoneStatusImpl& status, QRect rect, int bottomLimit) {
  std::vector<PhoneStatusLineBox> boxes;
  const std::vector<std::wstring>& lines = status.lines();
  if (lines.empty()) return boxes;
  const QFont lineFont = GetSkinManager().GetFont(SkinManager::kDefaultGuiFont, 10);
  QFont titleFont = GetSkinManager().GetFont(SkinManager::kDefaultGuiFont, 16);
  // A title wider than the window gets a smaller font rather than losing its end.
  const QString title = QString::fromStdWString(lines[0]);
  const int smallest = lineFont.pixelSize();
  while (titleFont.pixelSize() > smallest && QFontMetrics(titleFont).horizontalAdvance(title) > rect.width())
    titleFont.setPixelSize(titleFont.pixelSize() - 1);
  const QFontMetrics lineMetrics(lineFont);
  const int count = static_cast<int>(lines.size());
  const int category = status.categoryLine();
  const bool statusShown = !status.statusText1().empty() || !status.statusText2().empty();
  // Where the category line would run into the buttons below the text, it goes to the right end of
  // the line above it.
  int top = rect.top() + QFontMetrics(titleFont).height() + 3;
  for (int i = 1; i < category && i < count; ++i) top += lineMetrics.height() + 3;
  const bool categoryBeside = category >= 3 && category == count - 1 && top + lineMetrics.height() > bottomLimit;
  const QString categoryText = category >= 0 && category < count ? QString::fromStdWString(lines[category]) : QString();
  const int categoryWidth = lineMetrics.horizontalAdvance(categoryText);

  const auto add = [&boxes](int line, const QString& text, const QString& shown, const QRect& row, const QFont& font,
                            Qt::Alignment align, bool isCategory, bool outside) {
    PhoneStatusLineBox box{line, text, shown, row, {}, font, align, isCategory, outside};
    const int width = QFontMetrics(font).horizontalAdvance(shown);
    const int left = align & Qt::AlignHCenter ? row.left() + (row.width() - width) / 2
                     : align & Qt::AlignRight ? row.right() + 1 - width
                                              : row.left();
    box.box = QRect(left, row.top(), width, row.height());
    boxes.push_back(std::move(box));
  };
  for (int i = 0; i < count; ++i) {
    const bool isTitle = i == 0;
    const QFont& font = isTitle ? titleFont : lineFont;
    const QFontMetrics metrics(font);
    const QRect row(rect.left(), rect.top(), rect.width(), metrics.height());
    const QString line = QString::fromStdWString(lines[i]);
    // The caller's name or number and the number's place come from outside the program.
    const bool outside = i == 1 || (!statusShown && i >= 2 && i != category);
    if (i == category) {
      if (categoryBeside) break;
      add(i, line, line, row, font, Qt::AlignLeft, true, false);
    } else if (categoryBeside && i == category - 1) {
      const int room = std::max(0, rect.width() - categoryWidth - 6);
      add(i, line, metrics.elidedText(line, Qt::ElideRight, room), row, font, Qt::AlignLeft, false, outside);
      add(category, categoryText, categoryText, row, font, Qt::AlignRight, true, false);
    } else if (isTitle) {
      add(i, line, line, row, font, Qt::AlignHCenter, false, false);
    } else {
      add(i, line, metrics.elidedText(line, Qt::ElideRight, rect.width()), row, font,
          i == 1 ? Qt::AlignHCenter : Qt::AlignLeft, false, outside);
    }
    rect.setTop(rect.top() + metrics.height() + 3);
  }
  return boxes;
}

void DrawPhoneStatusLines(QPainter& painter, const std::vector<PhoneStatusLineBox>& boxes,
                          const PhoneStatusImpl& status) {
  painter.save();
  painter.setBackgroundMode(Qt::TransparentMode);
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

QString PhoneStatusToolTip(const std::vector<PhoneStatusLineBox>& boxes) {
  bool cut = false;
  QStringList lines;
  for (const PhoneStatusLineBox& box : boxes) {
    cut = cut || box.shown != box.text;
    if (box.line > 0 && !box.text.isEmpty()) lines.push_back(box.text);
  }
  return cut ? lines.join(u'\n') : QString();
}

void SubclassCallerButtons(QWidget* owner, PhoneStatusImpl& status, SkinnedButton*& viewCard,
                           SkinnedButton*& duvozNote) {
  auto make = [owner](int id, const wchar_t* key) {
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
  QObject::connect(viewCard, &QAbstractButton::clicked, owner, [&status] { status.OnViewCard(); });
  QObject::connect(duvozNote, &QAbstractButton::clicked, owner, [&status] { status.OnDuvozNote(); });
}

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
  SubclassCallerButtons(this, *this, viewCardButton_, duvozNoteButton_);
  LayoutCallerButtons(this, viewCardButton_, duvozNoteButton_);
  GetSkinManager().RegisterWindow(this);
}

CShowPhoneStatusDlg::~CShowPhoneStatusDlg() { GetSkinManager().UnregisterWindow(this); }

void CShowPhoneStatusDlg::Create(QWidget* parent) {
  setParent(parent, Qt::Widget);
  LayoutCallerButtons(this, viewCardButton_, duvozNoteButton_);
  show();
}

void CShowPhoneStatusDlg::SetCallState(int32_t lineState, int32_t incomingKind, const std::string& number) {
  lineState_ = lineState;
  incomingKind_ = incomingKind;
  const CPhoneNumberAX& numbers = GetPhoneNumberAX();
  SetNumber(incomingKind != 0 ? numbers.StripVirtualNumberPrefix(number) : numbers.StripDialPrefixes(number));
  Refresh();
}

std::wstring CShowPhoneStatusDlg::GetTitle() const { return PanelTitle(lineState_); }

bool CShowPhoneStatusDlg::ShowNumberLine() const {
  return PanelShowsNumberLine(lineState_, incomingKind_, shownNumber());
}

void CShowPhoneStatusDlg::SetButtonStates(bool viewCardEnabled, bool duvozNoteEnabled) {
  if (viewCardButton_) viewCardButton_->setEnabled(viewCardEnabled);
  if (duvozNoteButton_) duvozNoteButton_->setEnabled(duvozNoteEnabled);
}

void CShowPhoneStatusDlg::InvalidateText() {
  const int top = viewCardButton_ ? viewCardButton_->y() : height();
  setToolTip(PhoneStatusToolTip(LineBoxes()));
  update(QRect(0, 0, width(), top));
}

std::vector<PhoneStatusLineBox> CShowPhoneStatusDlg::LineBoxes() const {
  // The same margin on the right, so that centred lines stand in the middle.
  const int buttonsTop = viewCardButton_ ? viewCardButton_->y() - 2 : height();
  return LayoutPhoneStatusLines(*this, rect().adjusted(10, 10, -10, 0), buttonsTop);
}

std::vector<PaintedText> CShowPhoneStatusDlg::PaintedTexts() const { return PaintedPhoneStatusTexts(LineBoxes()); }

void CShowPhoneStatusDlg::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (std::optional<QBrush> brush = GetSkinManager().GetBrush(L"PhoneStatusBk")) painter.fillRect(rect(), *brush);
  painter.setPen(palette().color(QPalette::WindowText));
  DrawPhoneStatusLines(painter, LineBoxes(), *this);
}

void CShowPhoneStatusDlg::hideEvent(QHideEvent* event) {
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
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

bool CShowPhoneStatusDlg::event(QEvent* event) {
  if (event->type() == QEvent::Show) OnShowWindow(true);
  return QWidget::event(event);
}
