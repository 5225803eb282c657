// CStartAddrDlg: the start address a raw binary file is saved or compared at. One field, first
// "0x08000000" and then the last text entered in this run, read as hexadecimal.
#pragma once

#include <QDialog>
#include <QString>
#include <cstdint>
#include <optional>

class QLineEdit;

class CStartAddrDlg : public QDialog {
  Q_OBJECT

 public:
  explicit CStartAddrDlg(QWidget *parent = nullptr);

  // Shows the dialog: the address for OK, nothing for Cancel (which also raises Cancelled()).
  std::optional<std::uint32_t> Ask();
  bool Cancelled() const { return cancelled_; }
  QLineEdit *Field() const { return field_; }

 private:
  QLineEdit *field_;
  QString lastText_ = "0x08000000";
  bool cancelled_ = false;
};
