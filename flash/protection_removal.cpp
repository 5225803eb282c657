#include "flash/protection_removal.h"

#include "flash/protection_checks.h"
#include "target/page_of_address.h"

namespace {

constexpr char kCaption[] = "Dravil";

bool Is435Or462(std::uint32_t id) { return id == 0x435 || id == 0x462; }

}  // namespace

void LiftProtection(OB_STRUCT &record, const DeviceParameters &device) {
  record.wrp1 = record.wrp2 = record.wrp3 = record.wrp4 = device.wrp_mask;
  record.wrp1a_start = record.wrp1b_start = record.wrp2a_start = record.wrp2b_start = 0xFF;
  record.wrp1a_end = record.wrp1b_end = record.wrp2a_end = record.wrp2b_end = 0x00;
  record.pcrop1_start = record.pcrop2_start = 0xFFFF;
  record.pcrop1_end = record.pcrop2_end = 0;
}

bool ProtectionRemoval::PrepareProtection(const CFileMng &file, OB_STRUCT record, bool interactive, bool programMode,
                                          std::uint32_t binaryStart) {
  state_.saved = record;
  if (options_.ReadProtectionLevel() != 0) {
    if (interactive) {
      ui_.LogMessage("Read out protection is activated.", log_kind::kWarning, false);
      const char *question = programMode ? "Read out protection is activated.\nDo you want to disable it and program the chip?"
                                         : "Do you want to erase the flash?";
      if (!ui_.AskOkCancel(question, kCaption, BoxIcon::kWarning)) return false;
      if (programMode) ui_.SetProgramStatus("Disabling read out protection...");
    } else {
      if (programMode) ui_.SetProgramStatus("Disabling read out protection...");
      ui_.LogMessage("Read out protection is activated.\nIt will be disabled.", log_kind::kWarning, false);
    }
    record.rdp = 0;
    options_.ApplyOptionBytes(record, true);
    if (options_.ReadProtectionLevel() != 0) {
      ui_.LogMessage("Could not disable Read Out Protection!", log_kind::kError, true);
      return false;
    }
    if (programMode) {
      ui_.LogMessage("Read out protection disabled.", log_kind::kPlain, false);
    } else {
      ui_.LogMessage("Flash erased.", log_kind::kSuccess, false);
    }
    target_.ReadFlashSize();
  }
  const DeviceParameters &device = target_.Device();
  if (IsReadProtected(record, -1, device)) return RemoveSectorReadProtection(file, record, interactive, binaryStart);
  if (IsWriteProtected(record, device)) {
    ui_.LogMessage("Some flash sectors are write protected.\nThe write protection will be disabled then restored after "
                   "flash programming\nin case there is no option bytes segment within the file.",
                   log_kind::kWarning, false);
    state_.restoreWrp = true;
    LiftProtection(record, device);
    record.PCROP_RDP = 1;
    // Not checked: the program run finds out when it writes.
    options_.ApplyOptionBytes(record, true);
  }
  return true;
}

bool ProtectionRemoval::FileTouchesReadProtectedPage(const CFileMng &file, const OB_STRUCT &record,
                                                     std::uint32_t binaryStart) const {
  const DeviceParameters &device = target_.Device();
  auto touches = [&](std::uint32_t start, std::uint32_t size) {
    if (size == 0) return false;
    const std::uint32_t first = PageOfAddress(device, start);
    const std::uint32_t last = PageOfAddress(device, static_cast<std::uint32_t>(std::uint64_t{start} + size - 1));
    for (std::uint64_t page = first; page <= last; ++page) {
      if (IsReadProtected(record, static_cast<int>(page), device)) return true;
    }
    return false;
  };
  if (file.IsBinary()) return touches(binaryStart, file.ImageSize());
  for (const _DataSegment &segment : file.Segments()) {
    if (touches(segment.start, segment.size)) return true;
  }
  return false;
}

bool ProtectionRemoval::RemoveSectorReadProtection(const CFileMng &file, OB_STRUCT record, bool interactive,
                                                   std::uint32_t binaryStart) {
  if (!FileTouchesReadProtectedPage(file, record, binaryStart)) return true;
  const DeviceParameters &device = target_.Device();
  const std::uint32_t id = device.device_id;
  if (interactive) {
    ui_.LogMessage("Some flash sectors are read protected.", log_kind::kWarning, false);
    if (!ui_.AskOkCancel("Some flash sectors are read protected.\nDo you want to disable the protection and program the chip?",
                         kCaption, BoxIcon::kWarning)) {
      return false;
    }
    ui_.SetProgramStatus("Disabling read protection...");
    record.SPRMOD = 0;
    LiftProtection(record, device);
    record.PCROP_RDP = 1;
    options_.ApplyOptionBytes(record, false);
    if (options_.ReadProtectionLevel() == 0) {
      ui_.LogMessage("Read protection disabled.", log_kind::kSuccess, false);
      target_.ReadFlashSize();
      return true;
    }
  } else {
    ui_.SetProgramStatus("Disabling read protection...");
    ui_.LogMessage("Read protection is activated.\nIt will be disabled.", log_kind::kWarning, false);
    record.SPRMOD = 0;
    LiftProtection(record, device);
    if (Is435Or462(id)) {
      record.wrp1a_start = record.wrp1b_start = 0x7F;
      record.pcrop1_start = 0x7FFF;
    }
    if (id == 0x415 || Is435Or462(id) || id == 0x461 || id == 0x451) {
      record.PCROP_RDP = 1;
      record.rdp = 0;
    }
    if (options_.ApplyOptionBytes(record, false) == 1) {
      ui_.LogMessage("Read protection disabled.", log_kind::kPlain, false);
      target_.ReadFlashSize();
      return true;
    }
  }
  ui_.LogMessage("Could not disable Read Protection!", log_kind::kError, true);
  return false;
}
