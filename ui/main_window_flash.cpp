// The flash commands of the Target menu as the window runs them: erase chip (the toolbar's erase
// button too), the bank erases, the sector erase dialog for the flash and for an external loader,
// blank check, memory checksum and disabling all flash protection. Their bodies are the session's;
// here the window answers what they ask of it.
#include "loader/external_loader_menu.h"
#include "ui/dialogs/page_erase_dialog.h"
#include "ui/ids.h"
#include "ui/main_window.h"
#include "ui/qt_user_interface.h"

#include <QComboBox>
#include <QLineEdit>

void CDravilDlg::RegisterFlashHandlers() {
  FlashCommands &flash = context_.Flash();
  SetCommandHandler(ids::kEraseChip, [this, &flash] { flash.EraseChip(*this); });
  SetCommandHandler(ids::kEraseBank1, [this, &flash] { flash.EraseBank(1, *this); });
  SetCommandHandler(ids::kEraseBank2, [this, &flash] { flash.EraseBank(2, *this); });
  SetCommandHandler(ids::kEraseSectors, [this] { SectorEraseCommand({}); });
  SetCommandHandler(ids::kBlankCheck, [this, &flash] { flash.BlankCheck(*this); });
  SetCommandHandler(ids::kMemoryChecksum, [this, &flash] { flash.MemoryChecksum(*this); });
  SetCommandHandler(ids::kDisableAllFlashProtection, [this, &flash] { flash.DisableAllProtection(*this); });
  for (int i = 0; i < external_loader::kMaxLoaders; ++i) {
    const int id = external_loader::kFirstCommand + 4 * i + external_loader::kSectorErase;
    SetCommandHandler(id, [this, i] { SectorEraseCommand({true, i}); });
  }
  SetCommandHandler(ids::kProgram, [this] { RunProgramCommand(context_, false, *this); });
  SetCommandHandler(ids::kProgramAndVerify, [this] { RunProgramCommand(context_, true, *this); });
  // The bank erases stay greyed until a connected device offers them.
  EnableBankErase(false);
}

CPageEraseDlg *CDravilDlg::PageEraseDialog() {
  if (!pageErase_) pageErase_ = new CPageEraseDlg(this);
  return pageErase_;
}

void CDravilDlg::SectorEraseCommand(SectorEraseTarget target) {
  if (!context_.Connection().ConnectionCheck()) return;
  PauseLiveUpdate();
  if (target.external) selectedExternalLoader_ = target.loaderIndex;
  FlashCommands &flash = context_.Flash();
  // The rows stay as the dialog showed them while it is open, so the ticks match them.
  auto rows = std::make_shared<std::vector<SectorEraseRow>>();
  PageEraseDialog()->Run({[&flash, target, rows] {
                            *rows = flash.SectorEraseRows(target);
                            return *rows;
                          },
                          [this, &flash, target, rows](const std::vector<bool> &ticked) {
                            return flash.ApplySectorErase(target, *rows, ticked, *this);
                          }});
  ResumeLiveUpdate();
}

void CDravilDlg::RereadDeviceMemory() { ReadMemoryView(); }

void CDravilDlg::ShowDeviceMemoryAt(std::uint32_t address) {
  address_->setEditText(QString::asprintf("0x%08X", address));
  ReadMemoryView();
}

bool CDravilDlg::DeviceMemoryViewShown() const { return view_ == CurrentView::kDevice; }

bool CDravilDlg::ExternalMemoryViewExists() const { return externalTabIndex_ != 0; }

void CDravilDlg::ShowExternalMemoryAt(std::uint32_t address, std::uint32_t size) {
  // Only the External memory view reads this range; without one there is nothing to show.
  if (!ExternalMemoryViewExists()) return;
  address_->setEditText(QString::asprintf("0x%08X", address));
  size_->setText(QString::asprintf("0x%08X", size));
}

void CDravilDlg::SwitchToDeviceMemoryView() {
  if (view_ != CurrentView::kDevice) ShowDeviceView();
}

std::pair<std::uint32_t, std::uint32_t> CDravilDlg::AddressAndSize() const {
  return {AddressFieldValue(), SizeFieldValue()};
}
