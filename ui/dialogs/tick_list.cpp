#include "ui/dialogs/tick_list.h"

#include <QHeaderView>
#include <QTreeWidget>

QTreeWidget *NewTickList(QWidget *parent, const QString &objectName, const QStringList &headers) {
  auto *list = new QTreeWidget(parent);
  list->setObjectName(objectName);
  list->setRootIsDecorated(false);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  list->setSelectionBehavior(QAbstractItemView::SelectRows);
  list->setAllColumnsShowFocus(true);
  list->setHeaderLabels(headers);
  list->header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  list->header()->setStretchLastSection(false);
  return list;
}

void SetTickListWidths(QTreeWidget *list, const std::vector<int> &widths) {
  int total = 0;
  for (std::size_t c = 0; c < widths.size(); ++c) {
    list->setColumnWidth(static_cast<int>(c), widths[c]);
    total += widths[c];
  }
  list->setMinimumWidth(total + 2 * list->frameWidth() + 4);
}
