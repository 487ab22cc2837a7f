/*
 * Builds the settings dialog around a list of pages and passes the user's actions to a controller.
 * The constructor makes the pages and gives the controller plain pointers to them, while pages_
 * keeps the ownership. OnInitDialog then scales the layout, creates the page windows, selects the
 * first one and fits the dialog to the tallest page. The controller answers through ShowPage and
 * EndDialog. List row, page, title and controller index all mean the same position, so their order
 * must stay in step.
 */
#include "mainwnd/settings/system_setting_dlg.h"

#include <QResizeEvent>

#include <algorithm>

#include "app/language.h"
#include "app/message_box.h"
#include "app/settings.h"
#include "mainwnd/settings/set_page_about.h"
#include "mainwnd/settings/set_page_base.h"
#include "mainwnd/settings/set_page_interface.h"
#include "mainwnd/settings/set_page_net_phone.h"
#include "mainwnd/settings/set_page_ring_rec.h"
#include "mainwnd/settings/set_page_sms.h"
#include "mainwnd/settings/set_page_storage.h"
#include "mainwnd/settings/set_page_sys_safe.h"
#include "mainwnd/settings/set_page_vip_mode.h"
#include "shell/main_window_port.h"
#include "ui/dialog_layout.h"
#include "ui/skin_manager.h"
#include "ui/skinned_button.h"
#include "ui/skinned_list.h"

std::unique_ptr<CSetPage> MakeSettingsPage(SettingsPageKind kind, const SettingsDialogContext& context) {
  switch (kind) {
    case SettingsPageKind::General:
      return std::make_unique<CSetPageBasePage>(context);
    case SettingsPageKind::Interface:
      return std::make_unique<CSetPageInterfacePage>();
    case SettingsPageKind::NetPhone:
      return std::make_unique<CSetPageNetPhonePage>();
    case SettingsPageKind::RingRec:
      return std::make_unique<CSetPageRingRecPage>(context);
    case SettingsPageKind::VipMode:
      return std::make_unique<CSetPageVipModePage>(context);
    case SettingsPageKind::Storage:
      return std::make_unique<CSetPageStoragePage>(context);
    case SettingsPageKind::Sms:
      return std::make_unique<CSetPageSMSPage>(context);
    case SettingsPageKind::SysSafe:
      return std::make_unique<CSetPageSysSafePage>(context);
    case SettingsPageKind::About:
      return std::make_unique<CSetPageAboutPage>();
    default:
      return nullptr;
  }
}

CSystemSettingDlg::CSystemSettingDlg(int initialPage, const SettingsDialogContext& context, QWidget* parent)
    : SkinnedDialog(kTemplateId, parent), initialPage_(initialPage), controller_(*this, CurrentSettings()) {
  SetShowToolbarStrip(true);
  for (const SettingsPageEntry& entry : SettingsPageList(context.switches)) {
    std::unique_ptr<CSetPage> page = MakeSettingsPage(entry.kind, context);
    // A kind without a page leaves no gap: page and title are added together, and later pages take
    // the lower indices.
    if (!page) continue;
    page->AttachController(&controller_);
    pages_.push_back(std::move(page));
    titles_.push_back(Translate(entry.title));
  }
  std::vector<ISettingsPage*> pages;
  for (const auto& page : pages_) pages.push_back(page.get());
  controller_.SetPages(std::move(pages));

  // The layout as under a system caption; the skinned frame moves it below its own.
  resize(632, 458);
  pageArea_ = new QWidget(this);
  SetControlId(pageArea_, kPageArea);
  pageArea_->setGeometry(150, 59, 470, 347);
  list_ = new SkinnedListBox(L"", this);
  SetControlId(list_, kPageList);
  list_->setGeometry(10, 44, 130, 362);
  reset_ = new SkinnedButton(L"button", QString(), this);
  SetControlId(reset_, kReset);
  reset_->setGeometry(510, 7, 110, 24);
  auto* ok = new SkinnedButton(L"button", QString::fromStdWString(Translate("OK")), this);
  SetControlId(ok, kOk);
  ok->setDefault(true);
  ok->setGeometry(454, 418, 80, 25);
  auto* cancel = new SkinnedButton(L"button", QString::fromStdWString(Translate("Cancel")), this);
  SetControlId(cancel, kCancel);
  cancel->setGeometry(540, 418, 80, 25);

  // A row the user picks is already current when ShowPage sets it again, so the list sends no
  // second signal for it.
  connect(list_, &QListWidget::currentRowChanged, this, [this](int row) { controller_.SelectPage(row); });
  connect(reset_, &QAbstractButton::clicked, this, [this] { OnReset(); });
  connect(ok, &QAbstractButton::clicked, this, [this] { accept(); });
  connect(cancel, &QAbstractButton::clicked, this, [this] { reject(); });
}

CSystemSettingDlg::~CSystemSettingDlg() {
  GetSkinManager().RemoveFonts(this);
  // The pages are children of the dialog: they go before the dialog deletes its children.
  pages_.clear();
}

int CSystemSettingDlg::DoModal() { return exec(); }

void CSystemSettingDlg::OnInitDialog() {
  setWindowTitle(QString::fromStdWString(Translate("System Setting")));
  // Measured in the font the dialog draws with.
  GetSkinManager().ApplyFonts(this);
  ScaleDialogLayout(this, kLayoutMeasureUnits | kLayoutCentreOnParent);
  SkinnedDialog::OnInitDialog();
  reset_->SetSkinKey(kResetSkinKey);
  reset_->setToolTip(QString::fromStdWString(Translate("Reset Settings")));
  for (size_t i = 0; i < pages_.size(); ++i) {
    list_->addItem(QString::fromStdWString(titles_[i]));
    pages_[i]->CreateModeless(this);
    pages_[i]->hide();
  }
  // The pages must exist as windows and be hidden by now, since this shows just the selected one.
  controller_.SelectPage(NormalizePageIndex(initialPage_, PageCount()));
  // Taken once, after scaling, because LayoutPages writes the raised rectangle back into pageArea_
  // and a later reading would lift it again. In the constructor's units 59 - 15 gives 44, level
  // with the top of the list. GrowToTallestPage already needs the value through PageArea.
  pageAreaTop_ = pageArea_->geometry().top() - kPageAreaLift;
  GrowToTallestPage();
  LayoutPages();
}

// Measures the lowest control edge on the pages and adds what is lacking, with 2 px to spare.
// Example: a lowest edge of 400 in an area 362 high gives 400 + 2 - 362 = 40, so the area, the
// list and the dialog each grow by 40. It tests isHidden rather than isVisible, because on a page
// that is not showing no control is visible, yet those controls must count; only controls hidden
// themselves are left out.
void CSystemSettingDlg::GrowToTallestPage() {
  int tallest = 0;
  for (const auto& page : pages_)
    for (QWidget* control : page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
      if (!control->isWindow() && !control->isHidden())
        tallest = std::max(tallest, control->geometry().y() + control->height());
  const int lacking = tallest + 2 - PageArea().height();
  if (lacking <= 0) return;
  // Everything below the pages moves down with the dialog's bottom.
  for (QWidget* control : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (!control->isWindow() && control->y() >= pageArea_->geometry().bottom())
      control->move(control->x(), control->y() + lacking);
  // The area is resized after the loop above, which still needs its old bottom edge to tell what
  // lies below it.
  pageArea_->resize(pageArea_->width(), pageArea_->height() + lacking);
  list_->resize(list_->width(), list_->height() + lacking);
  resize(width(), height() + lacking);
}

QRect CSystemSettingDlg::PageArea() const {
  QRect area = pageArea_->geometry();
  // setTop moves the upper edge and leaves the bottom in place, so the area gets higher: 347
  // becomes 362 when the top goes from 59 to 44.
  area.setTop(pageAreaTop_);
  return area;
}

void CSystemSettingDlg::LayoutPages() {
  // A top of 0 means that OnInitDialog has not measured the area yet, so earlier resize events
  // change nothing.
  if (!pageArea_ || pageAreaTop_ == 0) return;
  const QRect area = PageArea();
  pageArea_->setGeometry(area);
  for (const auto& page : pages_) page->setGeometry(area);
  const QPixmap bitmap = GetSkinManager().GetBitmap(kResetSkinKey);
  QRect button = reset_->geometry();
  button.moveTop(kResetTop);
  if (bitmap.width() > 0) {
    // The width is set first, since moveRight keeps the width and shifts the button until its
    // right edge meets that of the pages. Without a bitmap the button keeps its width and
    // horizontal place.
    button.setWidth(bitmap.width());
    button.moveRight(area.right());
  }
  reset_->setGeometry(button);
}

void CSystemSettingDlg::resizeEvent(QResizeEvent* event) {
  SkinnedDialog::resizeEvent(event);
  if (!isMinimized()) LayoutPages();
}

void CSystemSettingDlg::ShowPage(int index, int previous) {
  // A previous index outside the list means there is no page to hide. The new index is not checked
  // here and must be valid.
  if (previous >= 0 && previous < PageCount()) pages_[previous]->hide();
  CSetPage* page = pages_[index].get();
  page->show();
  page->raise();
  SetModalChild(page);
  list_->setCurrentRow(index);
}

// Calls the base class directly: the override below would turn the ending into a Cancel while the
// controller does not yet report that it has ended.
void CSystemSettingDlg::EndDialog(int result) { SkinnedDialog::done(result); }

void CSystemSettingDlg::done(int result) {
  // While the controller is still running, the result passed in is dropped and the controller
  // decides how the dialog ends.
  if (!controller_.Ended()) {
    controller_.OnCancel();
    return;
  }
  SkinnedDialog::done(result);
}
