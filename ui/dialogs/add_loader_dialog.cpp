#include "ui/dialogs/add_loader_dialog.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "session/app_context.h"
#include "ui/dialogs/tick_list.h"

namespace {

struct Column {
  const char *header;
  int margin;  // pixels beyond the header text
};
constexpr Column kColumns[] = {{"Device Name", 150}, {"Device Type", 80}, {"Start Address", 40}, {"Device Size", 35}};

}  // namespace

CAddLoaderDlg::CAddLoaderDlg(AppContext &context, QWidget *parent) : QDialog(parent), context_(context) {
  setObjectName("addLoaderDialog");
  setWindowTitle("External Loader");
  auto *layout = new QVBoxLayout(this);

  QStringList headers;
  for (const Column &c : kColumns) headers << c.header;
  list_ = NewTickList(this, "ctl1156", headers);
  std::vector<int> widths;
  for (const Column &c : kColumns) widths.push_back(list_->header()->fontMetrics().horizontalAdvance(c.header) + c.margin);
  SetTickListWidths(list_, widths);
  layout->addWidget(list_);

  auto *buttons = new QHBoxLayout;
  auto *clear = new QPushButton("Clear All", this);
  clear->setObjectName("ctl1158");
  auto *confirm = new QPushButton("OK", this);
  confirm->setObjectName("ctl1157");
  confirm->setDefault(true);
  auto *cancel = new QPushButton("Cancel", this);
  cancel->setObjectName("ctl2");
  buttons->addWidget(clear);
  buttons->addStretch(1);
  buttons->addWidget(confirm);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  connect(confirm, &QPushButton::clicked, this, &CAddLoaderDlg::Confirm);
  connect(clear, &QPushButton::clicked, this, &CAddLoaderDlg::ClearTicks);
  connect(cancel, &QPushButton::clicked, this, &CAddLoaderDlg::reject);
}

void CAddLoaderDlg::Initialise() {
  rows_ = ListExternalLoaders(ExternalLoaderFolder(context_.Paths().programFolder));
  TickStoredLoaders(rows_, context_.Ini().Read());
  list_->clear();
  for (const LoaderChoice &row : rows_) {
    auto *item = new QTreeWidgetItem(list_);
    item->setText(0, QString::fromStdString(row.deviceName));
    item->setText(1, QString::fromStdString(row.deviceType));
    item->setText(2, QString::fromStdString(row.startAddress));
    item->setText(3, QString::fromStdString(row.deviceSize));
    item->setToolTip(0, QString::fromStdString(row.path));
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(0, row.ticked ? Qt::Checked : Qt::Unchecked);
  }
  rowCount_ = static_cast<int>(rows_.size());
}

int CAddLoaderDlg::exec() {
  Initialise();
  return QDialog::exec();
}

std::vector<LoaderChoice> CAddLoaderDlg::TickedRows() const {
  std::vector<LoaderChoice> rows = rows_;
  for (int r = 0; r < list_->topLevelItemCount() && r < static_cast<int>(rows.size()); ++r) {
    rows[r].ticked = list_->topLevelItem(r)->checkState(0) == Qt::Checked;
  }
  return rows;
}

void CAddLoaderDlg::Confirm() {
  if (ConfirmLoaderChoice(TickedRows(), context_.Ini(), context_.ExternalLoaders(), context_.Ui()) ==
      ConfirmOutcome::kDone) {
    accept();
  }
}

void CAddLoaderDlg::ClearTicks() {
  for (int r = 0; r < list_->topLevelItemCount(); ++r) list_->topLevelItem(r)->setCheckState(0, Qt::Unchecked);
}

void CAddLoaderDlg::reject() {
  if (CancelLoaderChoice(context_.Ini(), context_.ExternalLoaders(), context_.Ui())) QDialog::reject();
}
