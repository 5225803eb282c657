// Program and Program and verify as the window runs them (the menu items, Ctrl+P and the toolbar's
// button): the session's command, with the window's program dialog and the range it then shows.
#include <QComboBox>
#include <QLineEdit>

#include "ui/dialogs/program_dialog.h"
#include "ui/ids.h"
#include "ui/main_window.h"
#include "ui/window_workers.h"

CProgramDlg *CDravilDlg::ProgramDialog() {
  if (!programDialog_) {
    programDialog_ = new CProgramDlg(context_, ui_, static_cast<FileCommandView &>(*this), this);
  }
  return programDialog_;
}

void CDravilDlg::CancelPendingRead() { workers_->Reader().Cancel(); }

bool CDravilDlg::RunProgramDialog() { return ProgramDialog()->Run(); }

void CDravilDlg::ShowProgrammedRange(const std::string &address, const std::string &size) {
  address_->setEditText(QString::fromStdString(address));
  size_->setText(QString::fromStdString(size));
  ReadMemoryView();
}
