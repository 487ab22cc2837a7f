#pragma once
// The category tree of a window as the category store fills it: items carry the class id as
// their value (Qt::UserRole) and an icon of the shared image list.
#include <QPixmap>
#include <QTreeWidget>
#include <cstdint>
#include <vector>

#include "contacts/card_class_manager.h"

class CardClassTreeWidget : public QTreeWidget, public ICardClassTree {
 public:
  explicit CardClassTreeWidget(QWidget* parent = nullptr);

  // The icons by image index (not owned; may be null: no icons).
  void SetImageList(const std::vector<QPixmap>* images) { images_ = images; }

  Item InsertItem(Item parent, const std::wstring& text, int image, int selectedImage, int32_t id) override;
  void SortChildren(Item parent,
                    const std::function<bool(const std::wstring& a, const std::wstring& b)>& less) override;
  void Expand(Item item) override;
  void Select(Item item) override;

  static int32_t ClassIdOf(const QTreeWidgetItem* item);
  // The first item with the class id, depth first; null when none has it.
  QTreeWidgetItem* FindClassItem(int32_t id) const;

 private:
  const std::vector<QPixmap>* images_ = nullptr;
};
