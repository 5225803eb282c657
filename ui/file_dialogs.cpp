#include "ui/file_dialogs.h"

#include <QFileDialog>

std::optional<std::filesystem::path> AskFirmwareFilePath(QWidget *parent, bool save) {
  QFileDialog dialog(parent, save ? "Save as" : "Open");
  dialog.setNameFilter(
      "Supported Files (*.bin *.hex *.srec *.s19);;BIN Files (*.bin);;Intel Hex Files (*.hex);;Motorola S-record "
      "Files (*.srec *.s19);;All Files (*)");
  dialog.setDefaultSuffix("bin");
  if (save) {
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
  } else {
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
  }
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return std::filesystem::path(dialog.selectedFiles().front().toStdString());
}
