#include "mainwnd/show_phone_status_dlg.h"

#include <QEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>

#include <algorithm>
#include <climits>

#include "contacts/card_info.h"

#include "media/phone_number.h"
#include "ui/dialog_layout.h"
#include "ui/help_window.h"
#include "ui/skin_manager.h"
#include "ui/skinned_button.h"
#include "ui/skinned_dialog.h"

void DrawPhoneStatusLines(QPainter& painter, QRect rect, const PhoneStatusImpl& status, int bottomLimit) {
  const std::vector<std::wstring>& lines = status.lines();
  if (lines.empty()) return;
  painter.save();
  painter.setBackgroundMode(Qt::TransparentMode);
  const QFont lineFont = GetSkinManager().GetFont(SkinManager::kDefaultGuiFont, 10);
  QFont titleFont = GetSkinManager().GetFont(SkinManager::kDefaultGuiFont, 16);
  // A title wider than the window gets a smaller font rather than losing its end.
  const QString title = QString::fromStdWString(lines[0]);
  const int smallest = lineFont.pixelSize();
  while (titleFont.pixelSize() > smallest && QFontMetrics(titleFont).horizontalAdvance(title) > rect.width())
    titleFont.setPixelSize(titleFont.pixelSize() - 1);
  const QFontMetrics lineMetrics(lineFont);
  const QColor text = painter.pen().color();
  const int count = static_cast<int>(lines.size());
  const int category = status.categoryLine();
  // Where the category line would run into the buttons below the text, it goes to the right end of
  // the line above it.
  int top = rect.top() + QFontMetrics(titleFont).height() + 3;
  for (int i = 1; i < category && i < count; ++i) top += lineMetrics.height() + 3;
  const bool categoryBeside = category >= 3 && category == count - 1 && top + lineMetrics.height() > bottomLimit;
  const QString categoryText = category >= 0 && category < count ? QString::fromStdWString(lines[category]) : QString();
  const int categoryWidth = lineMetrics.horizontalAdvance(categoryText);

  for (int i = 0; i < count; ++i) {
    const bool isTitle = i == 0;
    painter.setFont(isTitle ? titleFont : lineFont);
    const QFontMetrics metrics(painter.font());
    const int height = metrics.height();
    const QRect box(rect.left(), rect.top(), rect.width(), height);
    const QString line = QString::fromStdWString(lines[i]);
    const QColor categoryColour =
        QColor::fromRgba(status.categoryType() == kCardVip ? callerid::kVipColour : callerid::kBlacklistColour);
    if (i == category) {
      if (categoryBeside) break;
      painter.setPen(categoryColour);
      painter.drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine | Qt::TextDontClip, line);
      painter.setPen(text);
    } else if (categoryBeside && i == category - 1) {
      const int room = std::max(0, rect.width() - categoryWidth - 6);
      painter.drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                       metrics.elidedText(line, Qt::ElideRight, room));
      painter.setPen(categoryColour);
      painter.drawText(box, Qt::AlignRight | Qt::AlignTop | Qt::TextSingleLine | Qt::TextDontClip, categoryText);
      painter.setPen(text);
    } else if (isTitle) {
      painter.drawText(box, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, line);
    } else {
      const Qt::Alignment align = i == 1 ? Qt::AlignHCenter : Qt::AlignLeft;
      painter.drawText(box, align | Qt::AlignTop | Qt::TextSingleLine,
                       metrics.elidedText(line, Qt::ElideRight, rect.width()));
    }
    rect.setTop(rect.top() + height + 3);
  }
  painter.restore();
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
  update(QRect(0, 0, width(), top));
}

void CShowPhoneStatusDlg::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (std::optional<QBrush> brush = GetSkinManager().GetBrush(L"PhoneStatusBk")) painter.fillRect(rect(), *brush);
  painter.setPen(palette().color(QPalette::WindowText));
  // The same margin on the right, so that centred lines stand in the middle.
  const int buttonsTop = viewCardButton_ ? viewCardButton_->y() - 2 : height();
  DrawPhoneStatusLines(painter, rect().adjusted(10, 10, -10, 0), *this, buttonsTop);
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
