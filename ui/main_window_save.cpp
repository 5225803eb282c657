// What the main window shows and asks of Save file, which the session runs: the save dialog, the
// start address dialog, and the Binary File view after the loaded file was saved.
#include <QTabBar>

#include "ui/dialogs/start_address_dialog.h"
#include "ui/file_dialogs.h"
#include "ui/ids.h"
#include "ui/main_window.h"
#include "ui/qt_user_interface.h"
#include "ui/views/read_requests.h"

std::optional<std::filesystem::path> CDravilDlg::AskSavePathWithDialog() { return AskFirmwareFilePath(this, true); }

CStartAddrDlg *CDravilDlg::StartAddressDialog() {
  if (!startAddress_) startAddress_ = new CStartAddrDlg(this);
  return startAddress_;
}

std::optional<std::filesystem::path> CDravilDlg::AskSavePath() {
  return askSavePath ? askSavePath() : AskSavePathWithDialog();
}

std::optional<std::uint32_t> CDravilDlg::AskStartAddress() { return StartAddressDialog()->Ask(); }

void CDravilDlg::ShowFileSaved() {
  ShowFileTab();
  ShowFileView();
}

void CDravilDlg::SaveCommand() {
  const MemoryViewBuffer &buffer = state_.deviceBuffer;
  const DeviceViewBytes device{buffer.bytes, buffer.base, buffer.size, buffer.size > kInitialReadLength};
  RunSaveCommand(context_, view_ == CurrentView::kFile, device, *this, saveInterrupt);
}
