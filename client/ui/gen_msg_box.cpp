#include "ui/gen_msg_box.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QTextDocument>
#include <cmath>

#include "app/language.h"
#include "ui/skinned_button.h"
#include "ui/skinned_edit.h"

CGenMsgBox::CGenMsgBox(const std::wstring& text, const std::wstring& caption, uint32_t type, QWidget* parent,
                       msgbox_rules::SteadyClock clock)
    : SkinnedDialog(kTemplateId, parent), text_(text), type_(type), countdown_(std::move(clock)) {
  SetTitle(caption);
  SetShowToolbarStrip(false);
  setWindowTitle(QString::fromStdWString(caption));
  resize(260, 120);
  textControl_ = new SkinnedTextEdit(L"edit", this);
  SetControlId(textControl_, kTextControlId);
  textControl_->setReadOnly(true);
  textControl_->setFrameShape(QFrame::NoFrame);
  textControl_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  textControl_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  textControl_->setGeometry(60, 16, 180, 40);
  timer_.setInterval(1000);
  connect(&timer_, &QTimer::timeout, this, [this] { OnCountdownTick(); });
}

CGenMsgBox::~CGenMsgBox() = default;

SkinnedButton* CGenMsgBox::Button(int id) const {
  for (const QPointer<SkinnedButton>& button : buttons_)
    if (button && ControlId(button) == id) return button;
  return nullptr;
}

void CGenMsgBox::SetTimeout(int buttonId, int64_t seconds) {
  if (!countdown_.Arm(buttonId, seconds)) return;
  if (initialised_) timer_.start();
}

void CGenMsgBox::OnCountdownTick() {
  if (!countdown_.Armed()) return;
  int64_t remaining = countdown_.Remaining();
  if (remaining <= 0) {
    timer_.stop();
    done(countdown_.ButtonId());
    return;
  }
  if (SkinnedButton* button = Button(countdown_.ButtonId())) {
    if (!countdown_.savedCaption) countdown_.savedCaption = button->text().toStdWString();
    button->setText(QString::fromStdWString(msgbox_rules::CountdownCaption(*countdown_.savedCaption, remaining)));
  }
}

void CGenMsgBox::OnInitDialog() {
  SkinnedDialog::OnInitDialog();
  UnskinControlFrame(kTextControlId);
  textControl_->document()->setDocumentMargin(0);
  LayOut();
  initialised_ = true;
  if (countdown_.Armed()) {
    countdown_.Restart();
    timer_.start();
  }
}

void CGenMsgBox::LayOut() {
  using namespace msgbox_rules;
  textControl_->setFont(font());
  const QString text = QString::fromStdWString(NormaliseText(text_));
  QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  const QSize work = screen ? screen->availableGeometry().size() : QSize(1024, 768);
  const Size workArea{work.width(), work.height()};
  const Size icon{kIconSize, kIconSize};
  const Size bounds = TextMeasureBounds(workArea, icon);
  // Measured as the edit lays text out (word wrap, no margins), plus room for the caret, so the
  // edit breaks no line the measure kept whole.
  QTextDocument measure;
  measure.setDefaultFont(textControl_->font());
  measure.setDocumentMargin(0);
  measure.setPlainText(text);
  measure.setTextWidth(bounds.width);
  const int measuredWidth = static_cast<int>(std::ceil(measure.idealWidth())) + 4;
  const int measuredHeight = static_cast<int>(std::ceil(measure.size().height())) + 2;
  const Size textSize{std::min(measuredWidth, bounds.width), std::min(measuredHeight, bounds.height)};

  QFont bold = font();
  bold.setWeight(QFont::Bold);
  // The caption strip also holds the close button at its right.
  SkinnedButton* close = Handler().CloseButton();
  const int captionWidth =
      10 + QFontMetrics(bold).horizontalAdvance(windowTitle()) + (close ? close->width() + 10 : 0);

  const std::vector<int> ids = msgbox_rules::ButtonIds(type_);
  const Layout layout = ComputeLayout(textSize, icon, workArea, static_cast<int>(ids.size()), captionWidth);
  textControl_->setGeometry(layout.text.left, layout.text.top, layout.text.width, layout.text.height);
  textControl_->setPlainText(text);
  resize(layout.dialog.width, layout.dialog.height);

  for (size_t i = 0; i < ids.size(); ++i) {
    auto* button = new SkinnedButton(L"button", QString::fromStdWString(Translate(ButtonCaption(ids[i]))), this);
    SetControlId(button, ids[i]);
    const Box& box = layout.buttons[i];
    button->setGeometry(box.left, box.top, box.width, box.height);
    button->setFont(font());
    button->setFocusPolicy(Qt::StrongFocus);
    button->setAutoDefault(false);
    button->installEventFilter(this);
    const int id = ids[i];
    connect(button, &QAbstractButton::clicked, this, [this, id] { done(id); });
    button->show();
    buttons_.push_back(button);
  }
  textControl_->installEventFilter(this);
  // Tab goes through the buttons in their order.
  for (size_t i = 1; i < buttons_.size(); ++i) setTabOrder(buttons_[i - 1], buttons_[i]);
}

void CGenMsgBox::showEvent(QShowEvent* event) {
  SkinnedDialog::showEvent(event);
  if (defaultChosen_) return;
  defaultChosen_ = true;
  int index = msgbox_rules::DefaultButtonIndex(ButtonIds(), type_, defaultButtonId_);
  if (index < 0) return;
  SkinnedButton* button = buttons_[static_cast<size_t>(index)];
  button->setDefault(true);
  button->setFocus(Qt::OtherFocusReason);
}

QPixmap CGenMsgBox::IconPixmap() const {
  QStyle* style = this->style();
  QIcon icon;
  switch (IconKind()) {
    case msgbox_rules::Icon::Hand: icon = style->standardIcon(QStyle::SP_MessageBoxCritical); break;
    case msgbox_rules::Icon::Question: icon = style->standardIcon(QStyle::SP_MessageBoxQuestion); break;
    case msgbox_rules::Icon::Exclamation: icon = style->standardIcon(QStyle::SP_MessageBoxWarning); break;
    case msgbox_rules::Icon::Asterisk: icon = style->standardIcon(QStyle::SP_MessageBoxInformation); break;
    case msgbox_rules::Icon::Application:
    case msgbox_rules::Icon::WinLogo:
      icon = QApplication::windowIcon();
      if (icon.isNull()) icon = style->standardIcon(QStyle::SP_ComputerIcon);
      break;
  }
  return icon.pixmap(kIconSize, kIconSize);
}

void CGenMsgBox::paintEvent(QPaintEvent* event) {
  SkinnedDialog::paintEvent(event);
  QPainter painter(this);
  painter.drawPixmap(kIconX, kIconY, IconPixmap());
}

bool CGenMsgBox::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
      QWidget* focused = focusWidget() ? focusWidget() : dynamic_cast<QWidget*>(watched);
      done(msgbox_rules::EnterAnswer(ButtonIds(), focused ? ControlId(focused) : -1, type_, defaultButtonId_));
      return true;
    }
  }
  return SkinnedDialog::eventFilter(watched, event);
}

std::vector<int> CGenMsgBox::ButtonIds() const {
  std::vector<int> ids;
  for (const QPointer<SkinnedButton>& button : buttons_)
    if (button) ids.push_back(ControlId(button));
  return ids;
}

void CGenMsgBox::reject() {
  // Esc or closing answers with the box's way out; a box without one stays.
  if (std::optional<int> answer = msgbox_rules::CancelAnswer(msgbox_rules::ButtonIds(type_))) done(*answer);
}

int SkinnedMessageBoxPresenter::Show(PromptParent parent, const std::wstring& text, const std::wstring& caption,
                                     uint32_t style) {
  CGenMsgBox box(text, caption, style, static_cast<QWidget*>(parent));
  return box.RunModal();
}

void InstallSkinnedMessageBox() { SetMessageBoxPresenter(std::make_shared<SkinnedMessageBoxPresenter>()); }
