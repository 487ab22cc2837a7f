#pragma once
// The category picker (template 110): the stored category tree under its root; after OK the
// caller reads ChosenClass(), the root (0) when nothing was picked.
#include <QPixmap>
#include <cstdint>
#include <vector>

#include "ui/skinned_dialog.h"

class CardClassManager;
class CardClassTreeWidget;

class CCardClassSelDlg : public SkinnedDialog {
 public:
  static constexpr int kTemplateId = 110;
  enum ControlId { kTree = 1377 };

  // classes: the category store (null: the program's); the tree's icons come from the main
  // window's shared image list unless SetImageList gives others before the dialog is shown.
  explicit CCardClassSelDlg(QWidget* parent, CardClassManager* classes = nullptr);
  ~CCardClassSelDlg() override;

  int32_t ChosenClass() const { return chosen_; }
  CardClassTreeWidget* Tree() const { return tree_; }
  void SetImageList(const std::vector<QPixmap>* images);

 protected:
  void OnInitDialog() override;

 private:
  CardClassManager* classes_;
  CardClassTreeWidget* tree_;
  int32_t chosen_ = 0;
};
