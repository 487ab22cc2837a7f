#pragma once
// The music chooser: the sounds the program knows for one feature in a list, a preview through
// the handset (or the sound card), import by file dialog or by dropping files on the list, and
// deletion of imported music. A window over FeatureMusicChooser (media/ring_tone_chooser.h),
// which holds every rule; the settings pages run it modally and read the chosen name after OK.
#include <QBasicTimer>

#include <memory>
#include <string>
#include <vector>

#include "media/records/ring_tone_chooser.h"
#include "ui/skinned_dialog.h"

class CEnhancedListCtrl;
class QMenu;

class CSelectFeatureMusicDlg : public SkinnedDialog {
 public:
  static constexpr int kTemplateId = 3073;
  static constexpr int kList = 1284, kPlay = 1054, kImport = 1081, kOk = 1, kCancel = 2;
  static constexpr int kMenuTrail = 8193, kMenuStop = 8194, kMenuDelete = 8196;

  // featureKind: 0 incoming ring, 1 answering-machine greeting, 2 schedule reminder, 3 incoming
  // SMS (clamped into 0-3); previewVolume: percent for previews, 0 or less leaves the volume.
  CSelectFeatureMusicDlg(int featureKind, int previewVolume, FeatureMusicServices services, QWidget* parent = nullptr);
  ~CSelectFeatureMusicDlg() override;

  // Runs the dialog modally: msgbox::kIdOk or msgbox::kIdCancel.
  int DoModal();
  // The chosen sound's name after OK.
  std::wstring GetSelection() const { return chooser_.GetSelection(); }

  FeatureMusicChooser& Chooser() { return chooser_; }
  CEnhancedListCtrl* List() const { return list_; }
  // The commands of the buttons and the popup menu, as the window runs them.
  void OnCommand(int id);
  // Runs the file dialog and imports what was chosen.
  void OnImport();
  // The popup menu's items at the point (global), as shown: (command, text).
  std::vector<std::pair<int, std::wstring>> MenuItems(bool forPlayButton) const;
  // Brings the window in line with the chooser.
  void Sync();

  void accept() override;
  void done(int result) override;

 protected:
  void OnInitDialog() override;
  void timerEvent(QTimerEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void RebuildList();
  void ReportSelection();
  void LayoutColumns();
  void ShowMenu(bool forPlayButton);

  FeatureMusicChooser chooser_;
  CEnhancedListCtrl* list_ = nullptr;
  SkinnedButton* play_ = nullptr;
  std::wstring playTemplateCaption_;
  uint32_t shownRevision_ = UINT32_MAX;
  QBasicTimer progress_;
  bool syncing_ = false;
  bool closed_ = false;
};
