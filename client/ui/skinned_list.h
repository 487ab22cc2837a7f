#pragma once
// An owner-drawn list box: 30-pixel items coloured by state (selected with or without focus,
// under the mouse, plain) and a border, all from the skin key and then "listbox".
#include <QListWidget>
#include <string>

class SkinnedListBox : public QListWidget {
 public:
  static constexpr int kItemHeight = 30;

  // An empty key means "listbox".
  explicit SkinnedListBox(const std::wstring& skinKey = L"listbox", QWidget* parent = nullptr);

  const std::wstring& SkinKey() const { return skinKey_; }
  // A new key gives the control back its previous font; the next paint builds the skin's.
  void SetSkinKey(const std::wstring& key);
  int HoverItem() const { return hoverItem_; }

 protected:
  bool event(QEvent* event) override;
  bool viewportEvent(QEvent* event) override;

 private:
  friend class SkinnedListDelegate;
  void EnsureFont();

  std::wstring skinKey_;
  bool ownFont_ = false;
  int hoverItem_ = -1;
};
