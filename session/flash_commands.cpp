#include "session/flash_commands.h"

#include <new>
#include <string>

#include "common/little_endian.h"
#include "common/status_code.h"
#include "common/text_format.h"
#include "flash/address_classes.h"
#include "flash/dual_bank.h"
#include "flash/erase_flash.h"
#include "flash/protection_checks.h"
#include "loader/loader_file.h"
#include "session/app_context.h"
#include "target/device_identity.h"

namespace {

constexpr char kCaption[] = "Dravil";
constexpr std::uint32_t kBlankBlock = 4096;

// The target is held from here to the end of the scope, unless not asked to.
class TargetHold {
 public:
  TargetHold(FlashCommandView &view, bool hold = true) : view_(view), held_(hold) {
    if (held_) view_.HoldTarget();
  }
  ~TargetHold() {
    if (held_) view_.ReleaseTarget();
  }
  TargetHold(const TargetHold &) = delete;
  TargetHold &operator=(const TargetHold &) = delete;

 private:
  FlashCommandView &view_;
  bool held_;
};

}  // namespace

bool FlashCommands::RefusedByProtection() {
  UserInterface &ui = context_.Ui();
  OB_STRUCT record{};
  context_.Options().ReadOptionBytes(record);
  const DeviceParameters &device = context_.Target().Device();
  if (record.rdp != 0) {
    ui.LogMessage("Read out protection is activated", log_kind::kWarning, true);
  } else if (IsReadProtected(record, -1, device)) {
    ui.LogMessage("Some flash pages are read protected!", log_kind::kWarning, true);
  } else if (IsWriteProtected(record, device)) {
    ui.LogMessage("Some flash pages are write protected!", log_kind::kWarning, true);
  } else {
    return false;
  }
  return true;
}

bool FlashCommands::EraseChip(FlashCommandView &view) {
  UserInterface &ui = context_.Ui();
  const bool quiet = ui.IsQuiet();
  if (!quiet && !ui.AskOkCancel("A full chip erase will be performed. Do you want to continue?", kCaption,
                                BoxIcon::kWarning)) {
    return false;
  }
  const TargetHold hold(view, !quiet);
  if (!context_.Connection().ConnectionCheck()) return false;
  if (RefusedByProtection()) return false;
  ui.ShowWaitingPanel("Full chip erase in progress.", true, 0);
  VortinDBG &target = context_.Target();
  const int erased = EraseFlash(erase_kind::kChip, context_.Loader(), target.Device(), target.LoaderFile());
  ui.HideWaitingPanel();
  if (erased != 1) {
    ui.LogMessage("Error occured during flash mass erase!", log_kind::kError, true);
    return false;
  }
  ui.LogMessage("Flash memory erased.", log_kind::kInfo, false);
  if (!quiet) view.ShowDeviceMemoryAt(target.Device().flash_base);
  return true;
}

bool FlashCommands::EraseBank(int bank, FlashCommandView &view) {
  UserInterface &ui = context_.Ui();
  const TargetHold hold(view, !ui.IsQuiet());
  if (!context_.Connection().ConnectionCheck()) return false;
  if (RefusedByProtection()) return false;
  const bool first = bank == 1;
  ui.ShowWaitingPanel(first ? "Erasing flash bank1..." : "Erasing flash bank2...", true, 0);
  VortinDBG &target = context_.Target();
  const int erased = EraseFlash(first ? erase_kind::kBank1 : erase_kind::kBank2, context_.Loader(), target.Device(),
                                target.LoaderFile());
  ui.HideWaitingPanel();
  if (erased != 1) {
    ui.LogMessage(first ? "Can not erase bank1!" : "Can not erase flash bank2!", log_kind::kError, true);
    return false;
  }
  ui.LogMessage(first ? "Bank1 Erased." : "Bank2 Erased.", log_kind::kInfo, true);
  view.RereadDeviceMemory();
  return true;
}

std::vector<SectorEraseRow> FlashCommands::SectorEraseRows(const SectorEraseTarget &target) {
  if (target.external) {
    const ExternalLoaderList &loaders = context_.ExternalLoaders();
    if (target.loaderIndex < 0 || static_cast<std::size_t>(target.loaderIndex) >= loaders.Size()) return {};
    return ExternalEraseRows(loaders.At(static_cast<std::size_t>(target.loaderIndex)).storage_info);
  }
  VortinDBG &probe = context_.Target();
  LoaderFile file;
  StorageInfo info;
  if (file.Open(probe.LoaderFile()) != 0 || file.ReadStorageInfo(info) != 0) return {};
  const std::uint32_t id = probe.Device().device_id;
  const bool bankMode = (id == 0x451 || id == 0x470) && DualBankMode(probe);
  const bool dualBank1Mb = DualBank1MbEnabled(probe, context_.Options());
  return FlashEraseRows(probe.Device(), info, bankMode, dualBank1Mb);
}

bool FlashCommands::ApplySectorErase(const SectorEraseTarget &target, const std::vector<SectorEraseRow> &rows,
                                     const std::vector<bool> &ticked, FlashCommandView &view) {
  if (!context_.Connection().ConnectionCheck()) return false;
  return target.external ? ApplyExternalSectorErase(target.loaderIndex, rows, ticked, view)
                         : ApplyFlashSectorErase(rows, ticked, view);
}

bool FlashCommands::ApplyExternalSectorErase(int loaderIndex, const std::vector<SectorEraseRow> &rows,
                                             const std::vector<bool> &ticked, FlashCommandView &view) {
  const ExternalLoaderList &loaders = context_.ExternalLoaders();
  if (loaderIndex < 0 || static_cast<std::size_t>(loaderIndex) >= loaders.Size()) return true;
  const PRECHARGED_LOADER &entry = loaders.At(static_cast<std::size_t>(loaderIndex));
  UserInterface &ui = context_.Ui();
  LoaderEngine &loader = context_.Loader();
  ui.ShowWaitingPanel("Erasing selected external memory sector(s).", false, 0);
  loader.State().loaded = false;
  for (std::size_t k = 0; k < rows.size(); ++k) {
    if (!ui.UpdateWaitingPanel("", static_cast<int>(k * 100 / rows.size()))) {
      ui.HideWaitingPanel();
      return false;
    }
    if (k >= ticked.size() || !ticked[k]) continue;
    const std::uint32_t a = rows[k].address;
    if (loader.RunSectorErase(a, a, true, entry.path) == status::kOk) {
      ui.LogMessage(FormatText("External memory sector %d erased.", static_cast<int>(rows[k].number)), log_kind::kInfo,
                    false);
    }
  }
  ui.HideWaitingPanel();
  if (view.ExternalMemoryViewExists()) view.ShowExternalMemoryAt(entry.storage_info.start_address, 0x2000);
  return true;
}

void FlashCommands::ReplaceWithChipErase(FlashCommandView &view) {
  UserInterface &ui = context_.Ui();
  VortinDBG &target = context_.Target();
  ui.UpdateWaitingPanel("Full chip erase in progress.", 101);
  if (EraseFlash(erase_kind::kChip, context_.Loader(), target.Device(), target.LoaderFile()) != 1) {
    ui.HideWaitingPanel();
    ui.LogMessage("Error occured during flash mass erase!", log_kind::kError, true);
    return;
  }
  ui.LogMessage("Flash memory erased.", log_kind::kInfo, false);
  ui.HideWaitingPanel();
  if (view.DeviceMemoryViewShown()) view.RereadDeviceMemory();
  if (context_.Options().ReadProtectionLevel() != 0) {
    ui.LogMessage("Read out protection is activated", log_kind::kWarning, true);
  }
}

bool FlashCommands::ApplyFlashSectorErase(const std::vector<SectorEraseRow> &rows, const std::vector<bool> &ticked,
                                          FlashCommandView &view) {
  UserInterface &ui = context_.Ui();
  VortinDBG &target = context_.Target();
  LoaderEngine &loader = context_.Loader();
  OB_STRUCT record{};
  context_.Options().ReadOptionBytes(record);
  const DeviceParameters &device = target.Device();
  if (record.rdp != 0) {
    ui.LogMessage("Read out protection is activated", log_kind::kError, true);
    return false;
  }
  if (IsReadProtected(record, -1, device)) {
    ui.LogMessage("Some flash pages/sectors are read protected!", log_kind::kWarning, false);
  } else if (IsWriteProtected(record, device)) {
    ui.LogMessage("Some flash pages/sectors are write protected!", log_kind::kWarning, false);
  }

  ui.ShowWaitingPanel("Erasing selected sector(s).", false, 0);
  const std::filesystem::path flashLoader = target.LoaderFile();
  const std::uint32_t id = device.device_id;
  LoaderFile file;
  StorageInfo info;
  if (file.Open(flashLoader) == 0 && file.ReadStorageInfo(info) == 0) {
    const bool sectors = HasSectors(id);
    ui.UpdateWaitingPanel(sectors ? "Erasing selected flash sector(s)." : "Erasing selected flash page(s).", 101);
    loader.State().loaded = false;
    auto isTicked = [&](std::size_t i) { return i < ticked.size() && ticked[i]; };

    if (IsFirstCut441(device)) {
      bool hard = false;
      for (std::size_t i = 0; i < rows.size(); ++i) {
        hard |= isTicked(i) && rows[i].kind == EraseRowKind::kSector && rows[i].number >= 5 && rows[i].number <= 11;
      }
      if (hard) {
        if (!ui.AskOkCancel("Sector erase of sectors [5..11] is replaced with full chip erase for Vexa32 device 0x441 "
                            "Rev A & Rev Z devices.\nA full chip erase will be performed. Do you want to continue?",
                            kCaption, BoxIcon::kWarning)) {
          ui.HideWaitingPanel();
          return false;
        }
        ReplaceWithChipErase(view);
        return true;
      }
    }

    std::size_t sectorRows = 0;
    while (sectorRows < rows.size() && rows[sectorRows].kind == EraseRowKind::kSector) ++sectorRows;
    for (std::size_t i = 0; i < sectorRows; ++i) {
      if (!ui.UpdateWaitingPanel("", static_cast<int>(i * 100 / sectorRows))) {
        ui.HideWaitingPanel();
        return false;
      }
      if (!isTicked(i)) continue;
      const SectorEraseRow &row = rows[i];
      if (loader.RunSectorErase(row.address, row.address, true, flashLoader) == status::kOk) {
        ui.LogMessage(FormatText(sectors ? "Flash sector %d @0x%08X erased." : "Flash page %d @0x%08X erased.",
                             static_cast<int>(row.number), row.address),
                      log_kind::kInfo, false);
      }
    }
    for (std::size_t i = sectorRows; i < rows.size(); ++i) {
      if (!isTicked(i)) continue;
      const bool first = rows[i].kind == EraseRowKind::kDataBank1;
      ui.UpdateWaitingPanel(first ? "Erasing data memory 1 ..." : "Erasing data memory 2 ...", 101);
      if (loader.RunSectorErase(rows[i].address, rows[i].address, true, flashLoader) == status::kOk) {
        ui.LogMessage(first ? "Data memory 1 erased." : "Data memory 2 erased.", log_kind::kInfo, false);
      }
    }
  }
  ui.HideWaitingPanel();
  if (view.DeviceMemoryViewShown()) view.RereadDeviceMemory();
  if (context_.Options().ReadProtectionLevel() != 0) {
    ui.LogMessage("Read out protection is activated", log_kind::kWarning, true);
  }
  return true;
}

bool FlashCommands::BlankCheck(FlashCommandView &view) {
  UserInterface &ui = context_.Ui();
  const TargetHold hold(view);
  if (!context_.Connection().ConnectionCheck()) return false;
  ui.ShowWaitingPanel("Blank checking in progress.", false, 0);
  VortinDBG &target = context_.Target();
  const DeviceParameters &device = target.Device();
  std::uint64_t size = std::uint64_t{device.flash_size} * 1024;
  if (IsFlashSizeUnknown(device.flash_size)) {
    ui.LogMessage("Flash size is unknown!", log_kind::kWarning, false);
    size = 0x10000000;
  }
  const std::uint32_t erased = device.erased_value;
  std::vector<std::uint8_t> block(kBlankBlock);
  int shown = -1;
  for (std::uint64_t b = 0; b <= size / kBlankBlock; ++b) {
    const std::uint64_t offset = kBlankBlock * b;
    const auto n = static_cast<std::uint32_t>(std::min<std::uint64_t>(kBlankBlock, size - offset));
    const std::uint64_t at = std::uint64_t{device.flash_base} + offset;
    if (n == 0) continue;
    if (at > UINT32_MAX || target.ReadMemoryWithProgress(static_cast<std::uint32_t>(at), n, block.data(), nullptr,
                                                         nullptr, false, false) != status::kOk) {
      ui.HideWaitingPanel();
      ui.LogMessage(FormatText("Can not read flash memory beyond address 0x%08X.\nFlash memory loacated below this "
                           "address is blank.",
                           static_cast<std::uint32_t>(at)),
                    log_kind::kWarning, true);
      return false;
    }
    for (std::uint32_t w = 0; w + 4 <= n; w += 4) {
      if (LoadLe32(block.data() + w) != erased) {
        ui.HideWaitingPanel();
        ui.LogMessage(FormatText("Blanck check failed at 0x%08X.", static_cast<std::uint32_t>(at + w)), log_kind::kWarning,
                      true);
        return false;
      }
    }
    // The bar moves by whole percents, so a large flash does not spend its time redrawing.
    if (const int percent = static_cast<int>((offset + n) * 100 / size); percent != shown) {
      shown = percent;
      ui.UpdateWaitingPanel("", percent);
    }
    ui.PumpMessages();
  }
  ui.HideWaitingPanel();
  ui.LogMessage("Flash memory is blank.", log_kind::kSuccess, true);
  return true;
}

bool FlashCommands::HostChecksum(std::uint32_t address, std::uint32_t size, std::uint32_t &checksum) {
  UserInterface &ui = context_.Ui();
  std::vector<std::uint8_t> bytes;
  try {
    bytes.resize(size);
  } catch (const std::bad_alloc &) {
    ui.LogMessage("Failed to allocate memory!", log_kind::kError, true);
    return false;
  }
  ui.ShowWaitingPanel("Reading memory....", true, 0);
  const int rc = context_.Target().ReadMemoryWithProgress(address, size, bytes.data(), nullptr, nullptr, true, false);
  ui.HideWaitingPanel();
  if (rc != status::kOk) return false;
  checksum = 0;
  for (std::uint8_t b : bytes) checksum += b;
  return true;
}

bool FlashCommands::MemoryChecksum(FlashCommandView &view, std::uint32_t *checksumOut) {
  if (!context_.Connection().ConnectionCheck()) return false;
  const TargetHold hold(view);
  view.SwitchToDeviceMemoryView();
  const auto [address, fieldSize] = view.AddressAndSize();
  // The range ends within the address space.
  const std::uint32_t size = static_cast<std::uint32_t>(std::min<std::uint64_t>(fieldSize, 0x100000000ull - address));

  // A loader whose memory starts at 0 claims the reads of a range below its size.
  const ExternalLoaderList &loaders = context_.ExternalLoaders();
  ProgramOptions &options = context_.ProgramSettings();
  for (const PRECHARGED_LOADER &entry : loaders.Entries()) {
    if (entry.storage_info.start_address != 0) continue;
    if (address < entry.storage_info.device_size) {
      context_.DeviceMemoryReads().SetRoute({true, entry.path, entry.storage_info.device_name});
      options.externalMode = true;
      options.externalLoader = entry.path;
      options.externalStart = 0;
      options.externalSize = entry.storage_info.device_size;
    } else {
      options.externalMode = false;
    }
  }

  UserInterface &ui = context_.Ui();
  LoaderEngine &loader = context_.Loader();
  VortinDBG &target = context_.Target();
  std::uint32_t checksum = 0;
  bool computed = false;
  auto runLoaderChecksum = [&](const std::filesystem::path &path) {
    ui.ShowWaitingPanel("Checksum calculation....", true, 0);
    const int rc = loader.RunCheckSum(address, size, &checksum, true, path);
    ui.HideWaitingPanel();
    return rc == status::kOk;
  };
  if (IsFlashAddress(address, target.Device())) {
    const std::filesystem::path flashLoader = target.LoaderFile();
    const int error = loader.PrepareLoader(0x08000000, true, flashLoader);
    if (error != 0) loader.ReportLoaderError(error);
    if (error == 0 && loader.Context().Has(LoaderFunction::kCheckSum)) {
      computed = runLoaderChecksum(flashLoader);
    } else {
      computed = HostChecksum(address, size, checksum);
    }
  } else {
    // Outside the flash the last selected loader is asked first; without one, or without its
    // checksum function, the sum is computed from the target's bytes rather than shown as 0.
    bool viaLoader = false;
    if (!loaders.Empty()) {
      const std::filesystem::path &path = loaders.Entries().back().path;
      viaLoader = loader.PrepareLoader(address, true, path) == 0 && loader.Context().Has(LoaderFunction::kCheckSum);
      if (viaLoader) computed = runLoaderChecksum(path);
    }
    if (!viaLoader) computed = HostChecksum(address, size, checksum);
  }
  if (!computed) return false;
  ui.LogMessage(FormatText("[0x%08X:0x%08X] Memory Checksum: 0x%08X ", address, address + size, checksum), log_kind::kInfo,
                false);
  if (checksumOut) *checksumOut = checksum;
  return true;
}

void FlashCommands::DisableAllProtection(FlashCommandView &view) {
  UserInterface &ui = context_.Ui();
  const TargetHold hold(view);
  if (!context_.Connection().ConnectionCheck()) return;
  OB_STRUCT record{};
  context_.Options().ReadOptionBytes(record);
  const DeviceParameters &device = context_.Target().Device();
  if (IsWriteProtected(record, device) || RdpLevel1(record)) {
    if (context_.Protection().PrepareProtection(context_.LoadedFile(), record, !ui.IsQuiet(), false,
                                                device.flash_base)) {
      ui.LogMessage("Flash protection disabled.", log_kind::kSuccess, false);
    }
  } else {
    ui.LogMessage("Flash is not protected. No protection to disable.", log_kind::kSuccess, false);
  }
}
