#include "ui/dialogs/start_address_dialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "ui/hex_validator.h"
#include "ui/views/cell_edit.h"

CStartAddrDlg::CStartAddrDlg(QWidget *parent) : QDialog(parent) {
  setObjectName("startAddressDialog");
  setWindowTitle("Start address");
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel("Start address:", this));
  field_ = new QLineEdit(this);
  field_->setObjectName("ctl1065");
  field_->setValidator(new HexValidator(field_));
  layout->addWidget(field_);
  auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

std::optional<std::uint32_t> CStartAddrDlg::Ask() {
  field_->setText(lastText_);
  cancelled_ = exec() != QDialog::Accepted;
  if (cancelled_) return std::nullopt;
  lastText_ = field_->text();
  const std::optional<std::uint64_t> value = ParseHexValue(lastText_.toStdString());
  return value && *value <= 0xFFFFFFFFu ? static_cast<std::uint32_t>(*value) : 0u;
}
