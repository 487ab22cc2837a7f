#include "contacts/dialogs/card_class_tree_widget.h"

#include <QIcon>
#include <algorithm>

CardClassTreeWidget::CardClassTreeWidget(QWidget* parent) : QTreeWidget(parent) {
  setHeaderHidden(true);
  setColumnCount(1);
  setIconSize(QSize(20, 20));
}

ICardClassTree::Item CardClassTreeWidget::InsertItem(Item parent, const std::wstring& text, int image, int,
                                                     int32_t id) {
  auto* item = parent ? new QTreeWidgetItem(static_cast<QTreeWidgetItem*>(parent)) : new QTreeWidgetItem(this);
  item->setText(0, QString::fromStdWString(text));
  item->setData(0, Qt::UserRole, id);
  if (images_ && image >= 0 && static_cast<std::size_t>(image) < images_->size())
    item->setIcon(0, QIcon((*images_)[static_cast<std::size_t>(image)]));
  return item;
}

void CardClassTreeWidget::SortChildren(Item parent,
                                       const std::function<bool(const std::wstring& a, const std::wstring& b)>& less) {
  QTreeWidgetItem* owner = parent ? static_cast<QTreeWidgetItem*>(parent) : invisibleRootItem();
  // Taking the items out forgets which of them were open.
  std::vector<QTreeWidgetItem*> expanded;
  std::vector<QTreeWidgetItem*> pending{owner};
  while (!pending.empty()) {
    QTreeWidgetItem* item = pending.back();
    pending.pop_back();
    for (int i = 0; i < item->childCount(); ++i) {
      if (item->child(i)->isExpanded()) expanded.push_back(item->child(i));
      pending.push_back(item->child(i));
    }
  }
  QList<QTreeWidgetItem*> children = owner->takeChildren();
  std::stable_sort(children.begin(), children.end(), [&less](const QTreeWidgetItem* a, const QTreeWidgetItem* b) {
    return less(a->text(0).toStdWString(), b->text(0).toStdWString());
  });
  owner->addChildren(children);
  for (QTreeWidgetItem* item : expanded) item->setExpanded(true);
}

void CardClassTreeWidget::Expand(Item item) {
  if (item) static_cast<QTreeWidgetItem*>(item)->setExpanded(true);
}

void CardClassTreeWidget::Select(Item item) {
  if (item) setCurrentItem(static_cast<QTreeWidgetItem*>(item));
}

int32_t CardClassTreeWidget::ClassIdOf(const QTreeWidgetItem* item) {
  return item ? item->data(0, Qt::UserRole).toInt() : 0;
}

QTreeWidgetItem* CardClassTreeWidget::FindClassItem(int32_t id) const {
  std::vector<QTreeWidgetItem*> pending{invisibleRootItem()};
  while (!pending.empty()) {
    QTreeWidgetItem* item = pending.back();
    pending.pop_back();
    if (item != invisibleRootItem() && ClassIdOf(item) == id) return item;
    for (int i = item->childCount() - 1; i >= 0; --i) pending.push_back(item->child(i));
  }
  return nullptr;
}
