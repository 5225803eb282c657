#include "ui/dialogs/page_erase_dialog.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <utility>

#include "ui/dialogs/tick_list.h"

namespace {

struct Column {
  const char *header;
  int width;
};
constexpr Column kColumns[] = {{"Page", 130}, {"Start address", 100}, {"Size", 100}};

}  // namespace

CPageEraseDlg::CPageEraseDlg(QWidget *parent) : QDialog(parent) {
  setObjectName("pageEraseDialog");
  setWindowTitle("Erase sectors");
  auto *layout = new QVBoxLayout(this);

  QStringList headers;
  std::vector<int> widths;
  for (const Column &c : kColumns) {
    headers << c.header;
    widths.push_back(c.width);
  }
  list_ = NewTickList(this, "ctl1070", headers);
  SetTickListWidths(list_, widths);
  layout->addWidget(list_);

  auto *buttons = new QHBoxLayout;
  auto *selectAll = new QPushButton("Select all", this);
  selectAll->setObjectName("ctl4");
  auto *unselectAll = new QPushButton("Unselect all", this);
  unselectAll->setObjectName("ctl3");
  auto *apply = new QPushButton("Apply", this);
  apply->setObjectName("ctl1");
  apply->setDefault(true);
  auto *cancel = new QPushButton("Cancel", this);
  cancel->setObjectName("ctl2");
  buttons->addWidget(selectAll);
  buttons->addWidget(unselectAll);
  buttons->addStretch(1);
  buttons->addWidget(apply);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  connect(selectAll, &QPushButton::clicked, this, &CPageEraseDlg::SelectAll);
  connect(unselectAll, &QPushButton::clicked, this, &CPageEraseDlg::UnselectAll);
  connect(apply, &QPushButton::clicked, this, &CPageEraseDlg::Apply);
  connect(cancel, &QPushButton::clicked, this, &CPageEraseDlg::reject);
}

void CPageEraseDlg::Initialise(Actions actions) {
  actions_ = std::move(actions);
  list_->clear();
  if (!actions_.rows) return;
  for (const SectorEraseRow &row : actions_.rows()) {
    auto *item = new QTreeWidgetItem(list_);
    item->setText(0, QString::fromStdString(row.label));
    item->setText(1, QString::fromStdString(row.start));
    item->setText(2, QString::fromStdString(row.size));
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(0, Qt::Unchecked);
  }
}

int CPageEraseDlg::Run(Actions actions) {
  Initialise(std::move(actions));
  return exec();
}

int CPageEraseDlg::RowCount() const { return list_->topLevelItemCount(); }

std::vector<bool> CPageEraseDlg::Ticks() const {
  std::vector<bool> ticks;
  ticks.reserve(RowCount());
  for (int r = 0; r < RowCount(); ++r) ticks.push_back(list_->topLevelItem(r)->checkState(0) == Qt::Checked);
  return ticks;
}

void CPageEraseDlg::SetAllTicks(bool ticked) {
  for (int r = 0; r < RowCount(); ++r) list_->topLevelItem(r)->setCheckState(0, ticked ? Qt::Checked : Qt::Unchecked);
}

void CPageEraseDlg::SelectAll() { SetAllTicks(true); }

void CPageEraseDlg::UnselectAll() { SetAllTicks(false); }

void CPageEraseDlg::Apply() {
  if (actions_.apply && actions_.apply(Ticks())) accept();
}
