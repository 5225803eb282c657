// The list with a tick box on each row that the loader and sector erase dialogs show: flat,
// one row selected at a time, headers aligned left, columns of the widths given.
#pragma once

#include <QStringList>
#include <vector>

class QTreeWidget;
class QWidget;

QTreeWidget *NewTickList(QWidget *parent, const QString &objectName, const QStringList &headers);
// Sizes the columns and keeps the list wide enough to show them all.
void SetTickListWidths(QTreeWidget *list, const std::vector<int> &widths);
