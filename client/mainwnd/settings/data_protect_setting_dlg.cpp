/*
 * Lets the user tick which operations need a password, in a modal list over a byte array the
 * caller owns. DataProtectTicks holds the state and its one rule; the dialog shows that state and
 * feeds the user's clicks back into it. OnInitDialog fills the ticks from the bytes, a click on a
 * row goes through SetTick and then redraws all rows, and accept writes the bytes back. The flag
 * showing_ is set while the code itself changes the list, so that those changes are not taken for
 * clicks.
 */
#include "mainwnd/settings/data_protect_setting_dlg.h"

#include "app/language.h"
#include "app/message_box.h"
#include "ui/enhanced_list.h"
#include "ui/skin_manager.h"
#include "ui/skinned_button.h"

namespace {

// The position in this table is both the operation's index in the caller's bytes and its row in
// the list, so the order must match kExportRecording (7), kPlayRecording (8) and kExit (10).
// Because the exit item stands last, a list one shorter drops just that item.
constexpr TextId kItemNames[] = {MessageId("Create Card/Category"),
                                 MessageId("Delete or Edit Card/Category"),
                                 MessageId("Import or Export(Copy) Card Information"),
                                 MessageId("Delete Call Register"),
                                 MessageId("Export Call Register"),
                                 MessageId("Delete Recording"),
                                 MessageId("Rename Recording"),
                                 MessageId("Export Recording"),
                                 MessageId("Playing the Recording"),
                                 MessageId("Setting Recording Mode"),
                                 MessageId("Exiting this software")};
constexpr int kItemCount = static_cast<int>(std::size(kItemNames));

}  // namespace

// With 11 names, passwordExit true gives 10 ticks, and the exit byte is neither read nor written;
// false gives 11.
DataProtectTicks::DataProtectTicks(bool passwordExit) : ticks_(passwordExit ? kItemCount - 1 : kItemCount, false) {}

TextId DataProtectTicks::ItemName(int item) { return item >= 0 && item < kItemCount ? kItemNames[item] : TextId(); }

void DataProtectTicks::Fill(const uint8_t* flags) {
  for (int i = 0; i < Count(); ++i) ticks_[i] = flags[i] != 0;
  ApplyRule();
}

void DataProtectTicks::SetTick(int item, bool on) {
  if (item < 0 || item >= Count()) return;
  ticks_[item] = on;
  ApplyRule();
}

void DataProtectTicks::SelectAll() { ticks_.assign(ticks_.size(), true); }

// No ApplyRule here: with both recording ticks off the rule holds already.
void DataProtectTicks::ClearAll() { ticks_.assign(ticks_.size(), false); }

void DataProtectTicks::WriteTo(uint8_t* flags) const {
  for (int i = 0; i < Count(); ++i) flags[i] = ticks_[i] ? 1 : 0;
}

// Works one way: unticking item 7 while 8 is ticked sets 7 again at once, while unticking 8 leaves
// 7 as it was.
void DataProtectTicks::ApplyRule() {
  if (ticks_[kPlayRecording]) ticks_[kExportRecording] = true;
}

CDataProtectSettingDlg::CDataProtectSettingDlg(uint8_t* flags, bool passwordExit, QWidget* parent,
                                               const std::vector<QPixmap>* images)
    : SkinnedDialog(kTemplateId, parent), flags_(flags), ticks_(passwordExit), given_(images) {
  SetTitle(Translate("Data access points"));
  resize(300, 330);
  list_ = new CEnhancedListCtrl(L"", this);
  SetControlId(list_, kList);
  list_->setGeometry(10, 10, 280, 246);
  auto button = [this](int id, TextId text, int x, int y) {
    auto* b = new SkinnedButton(L"button", QString::fromStdWString(Translate(text)), this);
    SetControlId(b, id);
    b->setGeometry(x, y, 88, 25);
    return b;
  };
  auto* selectAll = button(kSelectAll, MessageId("Select all"), 10, 264);
  auto* clearAll = button(kClearAll, MessageId("Clear all"), 104, 264);
  auto* ok = button(kOk, MessageId("OK"), 108, 298);
  auto* cancel = button(kCancel, MessageId("Cancel"), 202, 298);
  ok->setDefault(true);
  connect(selectAll, &QAbstractButton::clicked, this, [this] { OnSelectAll(); });
  connect(clearAll, &QAbstractButton::clicked, this, [this] { OnClearAll(); });
  connect(ok, &QAbstractButton::clicked, this, [this] { accept(); });
  connect(cancel, &QAbstractButton::clicked, this, [this] { reject(); });
  connect(list_, &CEnhancedListCtrl::itemChanged, this,
          [this](const ListViewChange& change) { OnItemChanged(change); });
}

CDataProtectSettingDlg::~CDataProtectSettingDlg() { GetSkinManager().RemoveFonts(this); }

int CDataProtectSettingDlg::DoModal() { return exec() == QDialog::Accepted ? msgbox::kIdOk : msgbox::kIdCancel; }

void CDataProtectSettingDlg::OnInitDialog() {
  GetSkinManager().ApplyFonts(this);
  SkinnedDialog::OnInitDialog();
  list_->InsertColumn(0, L"2", listview::LVCFMT_LEFT, list_->width() - 2);
  const std::vector<QPixmap> icons = given_ && !given_->empty()
                                        ? *given_
                                        : CutImageList(GetSkinManager().GetBitmap(L"ShareImageList"), 20, 20);
  // Kept in a member, since the list is handed its address and the local vector ends with this
  // method.
  images_ = QList<QPixmap>(icons.begin(), icons.end());
  list_->SetImageList(&images_);
  list_->SetExtendedStyle(list_->GetExtendedStyle() | listview::LVS_EX_CHECKBOXES);
  list_->horizontalHeader()->hide();
  ticks_.Fill(flags_);
  showing_ = true;
  for (int i = 0; i < ticks_.Count(); ++i) list_->InsertItem(i, Translate(DataProtectTicks::ItemName(i)));
  showing_ = false;
  ShowTicks();
}

void CDataProtectSettingDlg::ShowTicks() {
  showing_ = true;
  for (int i = 0; i < ticks_.Count(); ++i) {
    list_->SetCheck(i, ticks_.Tick(i));
    list_->SetItemImage(i, 0, ticks_.Tick(i) ? kImageProtected : kImageOpen);
  }
  showing_ = false;
}

// Redraws all rows, as a tick on item 8 can change item 7 too. The showing_ test keeps the
// SetCheck calls in ShowTicks from leading back here.
void CDataProtectSettingDlg::OnItemChanged(const ListViewChange& change) {
  if (showing_ || change.item < 0 || change.item >= ticks_.Count()) return;
  ticks_.SetTick(change.item, list_->GetCheck(change.item));
  ShowTicks();
}

void CDataProtectSettingDlg::OnSelectAll() {
  ticks_.SelectAll();
  ShowTicks();
}

void CDataProtectSettingDlg::OnClearAll() {
  ticks_.ClearAll();
  ShowTicks();
}

// The bytes are written before the dialog closes, so DoModal's caller finds them ready when it
// returns; the Cancel path goes through reject and does not write them.
void CDataProtectSettingDlg::accept() {
  ticks_.WriteTo(flags_);
  SkinnedDialog::accept();
}
