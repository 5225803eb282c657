#include "flash/program_file.h"

#include <algorithm>
#include <chrono>
#include <iterator>
#include <string>

#include "common/status_code.h"
#include "common/storage_info_layout.h"
#include "common/text_case.h"
#include "common/text_format.h"
#include "flash/address_classes.h"
#include "flash/dual_bank.h"
#include "flash/erase_flash.h"
#include "flash/protection_checks.h"
#include "target/error_messages.h"
#include "target/memory_kind.h"

namespace {

constexpr char kFallback[] = "No OnChip verification function found. Verify after programming will be performed.";
constexpr char kProgramFailed[] = "Error occured during program operation!";

// Devices whose loader checksum cannot match a binary placed off a word boundary.
constexpr std::uint32_t kWordChecksumDevices[] = {0x422, 0x432, 0x438, 0x439, 0x446, 0x449, 0x451, 0x452};

template <std::size_t N>
bool Listed(const std::uint32_t (&list)[N], std::uint32_t id) {
  return std::find(std::begin(list), std::end(list), id) != std::end(list);
}

}  // namespace

struct FileProgrammer::Run {
  ProgramRequest request;
  bool binary = false;
  std::uint32_t imageSize = 0;
  std::uint32_t checksum = 0;
  std::uint64_t bytesDone = 0;
  std::int64_t lastErasedFlash = -1;
  std::int64_t lastErasedExternal = -1;
  bool failed = false;
  bool verifyAfterwards = false;
  bool fellBack = false;  // the fallback message was given
  bool checksumLost = false;  // a segment was not verified as it was written: no checksum covers the run
  bool verify = false;
  bool verifyWhile = false;
  bool firstFlash = true;
  bool firstExternal = true;
  bool wrpLifted = false;
  bool chipErased = false;
  bool VerifiesWhileWriting(const LoaderContext &c) const {
    return verify && verifyWhile && c.Has(LoaderFunction::kVerify);
  }
};

std::vector<FileProgrammer::Segment> FileProgrammer::SegmentsOf(const CFileMng &file, std::uint32_t binaryStart) const {
  std::vector<Segment> out;
  if (EqualsNoCase(file.Extension(), ".bin")) {
    if (file.ImageSize() != 0) out.push_back({binaryStart, file.Image().data(), file.ImageSize()});
    return out;
  }
  for (const _DataSegment &s : file.Segments()) {
    if (s.size != 0) out.push_back({s.start, s.data.data(), s.size});  // an empty record writes nothing
  }
  return out;
}

void FileProgrammer::Progress(const Run &run, std::uint64_t done) {
  if (!run.request.dialogProgress) return;
  const std::uint64_t percent = run.imageSize == 0 ? 100 : std::min<std::uint64_t>(100, done * 100 / run.imageSize);
  ui_.SetProgramProgress(static_cast<int>(percent));
}

void FileProgrammer::CheckSupplyVoltage() {
  DeviceParameters &device = target_.MutableDevice();
  if (!ProgramsByVoltage(device.device_id)) return;
  double volts = 0;
  if (target_.Probe().ReadTargetVoltage(&volts) == status::kOk) {
    device.voltage_range = volts > 2.7 ? 2 : volts > 2.1 ? 1 : 0;
    return;
  }
  const char *caution = device.voltage_range == 2   ? "Caution : Supply Voltage must between 2.7 and 3.6 Volt."
                        : device.voltage_range == 1 ? "Caution : Supply Voltage must between 2.1 and 2.7 Volt."
                                                    : "Caution : Supply Voltage must between 1.8 and 2.1 Volt.";
  ui_.LogMessage(caution, log_kind::kWarning, false);
}

bool FileProgrammer::ProtectionFirst(const CFileMng &file, const std::vector<Segment> &segments,
                                     const ProgramRequest &request, bool &wrpLifted) {
  const auto flash = std::find_if(segments.begin(), segments.end(),
                                  [&](const Segment &s) { return IsFlashAddress(s.start, target_.Device()); });
  if (flash == segments.end()) return true;
  OB_STRUCT record{};
  options_.ReadOptionBytes(record);
  // Option words from a board that stopped answering read as all ones, which looks like read-out
  // protection; lifting that would ask for, and on a returning board run, a mass erase.
  if (!target_.CheckDeviceId()) {
    ReportError(ui_, status::kNoTarget, 1);
    return false;
  }
  wrpLifted = !IsReadProtected(record, -1, target_.Device()) && IsWriteProtected(record, target_.Device());
  return protection_.PrepareProtection(file, record, request.showBoxes, true, request.binaryStart);
}

bool FileProgrammer::EnsureLoader(std::uint32_t address, bool byPath, const std::filesystem::path &path) {
  if (loader_.State().loaded) {
    const std::filesystem::path wanted = byPath ? path : loader_.FindExternalLoaderForAddress(address).path;
    if (!wanted.empty() && wanted == loader_.Context().file) return true;
  }
  if (const int error = loader_.PrepareLoader(address, byPath, path); error != 0) {
    loader_.ReportLoaderError(error);
    return false;
  }
  return true;
}

void FileProgrammer::FallBackWithoutVerify(Run &run, bool flash) {
  if (!run.verify || !run.verifyWhile) return;
  if (flash) {
    run.verifyWhile = false;  // the whole run is read back at its end
  } else {
    noChecksum_ = true;
    run.checksumLost = true;
  }
  run.verifyAfterwards = true;
  if (run.fellBack) return;
  run.fellBack = true;
  ui_.LogMessage(kFallback, log_kind::kWarning, false);
}

FileProgrammer::Outcome FileProgrammer::WriteChunks(Run &run, const AlignedSegment &segment, std::uint32_t unit,
                                                    SectorNumbering &numbering, std::int64_t &lastErased, bool erase,
                                                    bool byPath, const std::filesystem::path &path,
                                                    const char *verifyRunFailure) {
  const LoaderContext &context = loader_.Context();
  const auto size = static_cast<std::uint32_t>(segment.bytes.size());
  const std::uint8_t padByte = context.storage.erase_value;
  const DeviceParameters &device = target_.Device();
  const std::vector<ProgramChunk> chunks =
      PlanProgramChunks(segment.start, size, context.bufferSize, unit, numbering, lastErased);
  std::vector<std::uint8_t> padded;
  for (const ProgramChunk &c : chunks) {
    if (Cancelled()) break;
    const std::uint32_t a = segment.start + c.offset;
    const std::uint8_t *data = segment.bytes.data() + c.offset;
    if (c.padded != c.length) {
      // The last unit is filled in a copy; the segment's own bytes end where they end.
      padded.assign(data, data + c.length);
      padded.resize(c.padded, padByte);
      data = padded.data();
    }
    const bool keepsSectors5To11 =
        IsFirstCut441(device) && ((c.firstSector >= 5 && c.firstSector <= 11) || (c.lastSector >= 5 && c.lastSector <= 11));
    if (erase && c.erases && !keepsSectors5To11) {
      if (const int rc = loader_.RunSectorErase(c.eraseFrom, c.eraseTo, byPath, path); rc != status::kOk) {
        if (Cancelled()) break;  // Cancel ended the wait: the run ends as cancelled, not as failed
        ReportError(ui_, rc, 0);
        ui_.LogMessage("Error occured during erase operation!", log_kind::kError, false);
        run.failed = true;
      }
    }
    if (!run.failed) {
      int rc = loader_.WriteThroughLoader(a, c.padded, data, false, byPath, path);
      if (rc != status::kOk && Cancelled()) break;
      if (rc != status::kOk) {
        // Once more after resetting the target and loading the loader again.
        loader_.State().loaded = false;
        rc = loader_.PrepareCoreForLoader();
        if (rc == status::kOk) rc = loader_.WriteThroughLoader(a, c.padded, data, false, byPath, path);
      }
      if (rc != status::kOk) {
        ReportError(ui_, rc, 0);
        ui_.LogMessage(kProgramFailed, log_kind::kError, false);
        run.failed = true;
      }
    }
    if (run.VerifiesWhileWriting(loader_.Context())) {
      std::uint32_t misalignment = c.offset == 0 ? (segment.lead & 0xFFFF) : 0;
      if (c.offset + c.padded >= size) misalignment += segment.trail * 0x10000;
      std::uint32_t difference = 0;
      const std::uint32_t buffer = loader_.Context().bufferAddress;
      if (loader_.RunVerify({a, buffer, c.padded / 4, misalignment}, &difference, &run.checksum) != status::kOk) {
        if (Cancelled()) break;
        ui_.LogMessage(verifyRunFailure, log_kind::kError, true);
        return Outcome::kStop;
      }
      if (difference != 0) {
        ui_.LogMessage(FormatText("Programming error @ 0x%08X!", difference), log_kind::kError, true);
        return Outcome::kStop;
      }
    }
    if (run.failed) break;
    Progress(run, run.bytesDone + c.offset + c.padded);
    ui_.PumpMessages();
  }
  run.bytesDone += size;
  return run.failed ? Outcome::kFailed : Outcome::kDone;
}

FileProgrammer::Outcome FileProgrammer::FlashBranch(Run &run, const AlignedSegment &original, bool alias) {
  AlignedSegment segment = original;
  const DeviceParameters &device = target_.Device();
  if (alias) segment.start = segment.start + device.flash_base - 0x200000;
  const std::filesystem::path flashLoader = target_.LoaderFile();
  if (!EnsureLoader(segment.start, true, flashLoader)) return Outcome::kStop;
  const LoaderContext &context = loader_.Context();
  if (context.storage.device_size < segment.bytes.size()) {
    ui_.LogMessage("File size is bigger than the flash memory size.", log_kind::kError, true);
    return Outcome::kStop;
  }
  if (run.firstFlash) {
    run.firstFlash = false;
    const bool during = run.VerifiesWhileWriting(context);
    if (alias) {
      ui_.SetProgramStatus(during ? "ITCM Flash memory programming and verification..." : "ITCM Flash memory programming...");
    } else {
      ui_.SetProgramStatus(during ? "Flash memory programming and verification..." : "Flash memory programming...");
    }
  }
  if (!context.Has(LoaderFunction::kVerify)) FallBackWithoutVerify(run, true);
  noChecksum_ = !context.Has(LoaderFunction::kCheckSum);
  SectorNumbering numbering{context.storage, context.storage.device_type == STORAGE_MCU_FLASH && device.dual_bank_mode,
                            device.device_id == 0x470 && !DualBankMode(target_)};
  const bool erase = !run.request.skipErase && !IsDataMemoryAddress(segment.start, device) && !run.chipErased;
  return WriteChunks(run, segment, ProgramUnitOf(device.device_id), numbering, run.lastErasedFlash, erase, true,
                     flashLoader, "Unable to run verification!");
}

FileProgrammer::Outcome FileProgrammer::OptionByteBranch(Run &run, const AlignedSegment &segment, bool firstSegment) {
  protection_.State().restoreWrp = false;
  if (!firstSegment && run.wrpLifted) {
    if (!Cancelled()) options_.ApplyOptionBytes(protection_.State().saved, true);
    loader_.State().loaded = false;
    run.wrpLifted = false;
  }
  const std::filesystem::path flashLoader = target_.LoaderFile();
  const auto size = static_cast<std::uint32_t>(segment.bytes.size());
  const bool during = run.verify && run.verifyWhile && loader_.State().loaded &&
                      loader_.Context().Has(LoaderFunction::kVerify);
  ui_.SetProgramStatus(during ? "Option bytes memory programming and verification..." : "Option bytes memory programming...");
  if (SetsRdpLevel2(segment.start, segment.bytes.data(), size, target_.Device().device_id)) {
    if (!ui_.AskOkCancel("When enabling read protection level 2, it's no more possible to go back to level 1 or 0!\n"
                         "All debug features will be disabled FOREVER!",
                         "Dravil", BoxIcon::kWarning) ||
        !ui_.AskOkCancel("Are you sure?\nAll debug features will be disabled FOREVER!", "Dravil", BoxIcon::kWarning)) {
      return Outcome::kStop;
    }
  }
  if (!run.failed) {
    loader_.KeepWatchdogsAlive();
    int rc = loader_.WriteOptionBytesThroughLoader(segment.start, size, segment.bytes.data(), false, true, flashLoader);
    if (rc != status::kOk) {
      loader_.State().loaded = false;
      rc = loader_.PrepareCoreForLoader();
      if (rc == status::kOk) {
        rc = loader_.WriteOptionBytesThroughLoader(segment.start, size, segment.bytes.data(), false, true, flashLoader);
      }
    }
    if (rc != status::kOk) {
      ReportError(ui_, rc, 0);
      ui_.LogMessage(kProgramFailed, log_kind::kError, false);
      run.failed = true;
    }
  }
  options_.ReloadOptionBytes();
  loader_.State().loaded = false;  // the reload resets the device
  run.bytesDone += size;
  Progress(run, run.bytesDone);
  if (run.failed) return Outcome::kFailed;
  if (!run.verify || !run.verifyWhile) return Outcome::kDone;

  if (run.request.dialogProgress) ui_.SetProgramProgress(100);
  run.verify = false;
  const DeviceParameters &device = target_.Device();
  if (options_.ReadProtectionLevel() == 1 && IsSystemArea(segment.start, device.device_id) &&
      ProgramsByVoltage(device.device_id)) {
    ui_.LogMessage("Cannot proceed verification. RDP Level 1 is set.", log_kind::kWarning, true);
    return Outcome::kFinished;
  }
  ui_.SetProgramStatus("Reading and verifying device memory...");
  std::vector<std::uint8_t> back(size);
  const int rc = target_.ReadMemoryWithProgress(segment.start, size, back.data(), nullptr, nullptr, false, false);
  if (rc != status::kOk) {
    ReportError(ui_, rc, 1);
    return Outcome::kStop;
  }
  for (std::uint32_t i = 0; i < size; ++i) {
    if (back[i] != segment.bytes[i]) {
      ui_.LogMessage(FormatText("Programming error @: 0x%08X", segment.start + i), log_kind::kError, true);
      return Outcome::kStop;
    }
  }
  if (run.request.dialogProgress) ui_.SetProgramProgress(100);
  ui_.LogMessage("Option bytes updated successfully.", log_kind::kSuccess, false);
  return Outcome::kDone;
}

FileProgrammer::Outcome FileProgrammer::ExternalBranch(Run &run, const AlignedSegment &segment) {
  const bool byPath = run.request.externalMode;
  const std::filesystem::path &path = run.request.externalLoader;
  if (!EnsureLoader(segment.start, byPath, path)) return Outcome::kStop;
  const LoaderContext &context = loader_.Context();
  if (context.storage.device_size < segment.bytes.size()) {
    ui_.LogMessage("File size is bigger than the external memory size.", log_kind::kError, true);
    return Outcome::kStop;
  }
  noChecksum_ = !context.Has(LoaderFunction::kCheckSum);
  if (run.firstExternal) {
    run.firstExternal = false;
    ui_.SetProgramStatus("External memory programming...");
    Progress(run, run.bytesDone);
  }
  if (!context.Has(LoaderFunction::kVerify)) FallBackWithoutVerify(run, false);
  // An external memory's sectors are its own: never the device's two-bank numbering.
  SectorNumbering numbering{context.storage, false, false};
  const bool erase = !run.request.skipErase && !IsWrittenInPlace(context.storage.device_type);
  return WriteChunks(run, segment, ExternalProgramUnitOf(target_.Device().device_id), numbering,
                     run.lastErasedExternal, erase, byPath, path, "Unable to run On-Chip verification!");
}

FileProgrammer::Outcome FileProgrammer::OtpBranch(Run &run, const AlignedSegment &original) {
  const DeviceParameters &device = target_.Device();
  const std::filesystem::path flashLoader = target_.LoaderFile();
  if (!EnsureLoader(original.start, true, flashLoader)) return Outcome::kStop;
  const LoaderContext &context = loader_.Context();
  noChecksum_ = !context.Has(LoaderFunction::kCheckSum);
  if (!context.Has(LoaderFunction::kVerify)) FallBackWithoutVerify(run, false);
  // Never past the end of the OTP area.
  AlignedSegment segment = original;
  const std::uint64_t room = device.otp_end > segment.start ? device.otp_end - segment.start : 0;
  if (segment.bytes.size() > room) segment.bytes.resize(static_cast<std::size_t>(room));
  const std::uint32_t unit = device.device_id == 0x415 || device.device_id == 0x461 ? 8 : 4;
  segment.trail = static_cast<std::uint32_t>((unit - segment.bytes.size() % unit) % unit);
  // OTP is programmed once: nothing is erased.
  SectorNumbering numbering{context.storage, false, false};
  std::int64_t noErase = -1;
  return WriteChunks(run, segment, unit, numbering, noErase, false, true, flashLoader,
                     "Unable to run On-Chip verification!");
}

FileProgrammer::Outcome FileProgrammer::DirectWrite(Run &run, const Segment &segment, bool ram) {
  ui_.SetProgramStatus(ram ? "Ram programming..." : "Memory programming...");
  FallBackWithoutVerify(run, false);
  if (Cancelled()) return Outcome::kDone;
  const int rc = target_.WriteMemoryWithProgress(segment.start, segment.size, segment.data, nullptr, nullptr,
                                                 run.request.dialogProgress, true);
  run.bytesDone += segment.size;
  if (rc != status::kOk) {
    ReportError(ui_, rc, 0);
    ui_.LogMessage(kProgramFailed, log_kind::kError, false);
    run.failed = true;
    return Outcome::kFailed;
  }
  Progress(run, run.bytesDone);
  return Outcome::kDone;
}

bool FileProgrammer::VerifyAfterwards(Run &run, const std::vector<Segment> &segments) {
  const DeviceParameters &device = target_.Device();
  const ConnectionSettings &settings = target_.Settings();
  const bool external = run.request.externalMode;
  bool reloaded = false;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    const Segment &s = segments[i];
    if (device.device_id == 0x416 && settings.interface == kSwd) {
      target_.ConnectTarget(settings.interface, settings.connect_under_reset, settings.debug_in_low_power,
                            settings.hot_plug, settings.access_port);
    }
    std::vector<std::uint8_t> back(s.size, 0);
    if (i == 0) {
      ui_.SetProgramStatus(InExternalWindow(s.start) || external ? "Reading and verifying external memory..."
                                                                  : "Reading and verifying device memory...");
      if (run.request.dialogProgress) ui_.SetProgramProgress(0);
    }
    if (external && !reloaded && s.start < 0x10000000) {
      loader_.State().loaded = false;
      reloaded = true;
    }
    const bool direct = !InExternalWindow(s.start) &&
                        (IsFlashAddress(s.start, device) || IsSystemArea(s.start, device.device_id) ||
                         IsOtpAddress(s.start, device) || IsRamAddress(s.start, device) || !external);
    const int rc = direct ? target_.ReadMemoryWithProgress(s.start, s.size, back.data(), nullptr, nullptr, false, false)
                          : loader_.ReadThroughLoader(s.start, s.size, back.data(), false, external,
                                                      run.request.externalLoader, false);
    if (rc != status::kOk) {
      // A memory that cannot be read back is not verified.
      ReportError(ui_, rc, 1);
      return false;
    }
    for (std::uint32_t b = 0; b < s.size; ++b) {
      if (back[b] != s.data[b]) {
        ui_.LogMessage(FormatText("Programming error @: 0x%08X", s.start + b), log_kind::kError, true);
        return false;
      }
      if ((b & 0x3FFFF) == 0x3FFFF) {
        Progress(run, b);
        ui_.PumpMessages();
      }
    }
  }
  if (run.request.dialogProgress) ui_.SetProgramProgress(100);
  return true;
}

bool FileProgrammer::ProgramFile(const CFileMng &file, const ProgramRequest &request) {
  protection_.State().restoreWrp = true;
  if (const int rc = loader_.PrepareCoreForLoader(); rc != status::kOk) {
    ReportError(ui_, rc, 1);
    return false;
  }
  CheckSupplyVoltage();
  const std::vector<Segment> segments = SegmentsOf(file, request.binaryStart);
  loader_.State().loaded = false;

  Run run;
  run.request = request;
  run.binary = EqualsNoCase(file.Extension(), ".bin");
  run.imageSize = file.ImageSize();
  run.checksum = static_cast<std::uint32_t>(0 - file.FillTotal());
  run.verify = request.verify;
  run.verifyWhile = request.verifyWhileProgramming;
  if (!request.skipProtection && !ProtectionFirst(file, segments, request, run.wrpLifted)) return false;

  const DeviceParameters &device = target_.Device();
  if (IsFirstCut441(device)) {
    for (const Segment &s : segments) {
      if (!IsFlashAddress(s.start, device) || std::uint64_t{s.start} + s.size < 0x08020000) continue;
      ui_.LogMessage("Sector erase of sectors [5..11] is replaced with full chip erase for Vexa32 device 0x441 Rev A & "
                     "Rev Z devices.",
                     log_kind::kWarning, false);
      if (run.chipErased) continue;
      if (EraseFlash(erase_kind::kChip, loader_, device, target_.LoaderFile()) != 1) {
        ui_.LogMessage("Error occured during flash mass erase!", log_kind::kError, true);
        return false;
      }
      run.chipErased = true;
      loader_.State().loaded = false;
    }
  }
  if (request.dialogProgress) ui_.SetProgramProgress(0);
  const auto started = std::chrono::steady_clock::now();

  std::uint32_t lastStart = 0;
  for (std::size_t i = 0; i < segments.size() && !Cancelled(); ++i) {
    const Segment &s = segments[i];
    lastStart = s.start;
    const std::uint32_t unit = ProgramUnitOf(device.device_id);
    const bool alignStart = s.start % unit != 0 && (unit != 4 || !IsSystemArea(s.start, device.device_id));
    const AlignedSegment aligned = AlignSegment(s.start, {s.data, s.size}, unit, alignStart,
                                                static_cast<std::uint8_t>(device.erased_value));
    const std::uint32_t a = aligned.start;
    Outcome outcome;
    if (IsFlashAddress(a, device)) {
      outcome = FlashBranch(run, aligned, false);
    } else if (IsFlashAlias(a, device)) {
      outcome = FlashBranch(run, aligned, true);
    } else if (IsOptionByteAddress(a, device.device_id) || IsSystemArea(a, device.device_id)) {
      outcome = OptionByteBranch(run, aligned, i == 0);
    } else if (IsRamAddress(a, device) || request.externalMode) {
      outcome = IsExternalWindow(a) || request.externalMode ? ExternalBranch(run, aligned) : DirectWrite(run, s, true);
    } else if (IsOtpAddress(a, device)) {
      outcome = OtpBranch(run, aligned);
    } else {
      outcome = DirectWrite(run, s, false);
    }
    if (outcome == Outcome::kStop) return false;
    if (outcome == Outcome::kFinished) return true;
    if (outcome == Outcome::kFailed) break;
  }

  const bool cancelled = Cancelled();
  if (cancelled) {
    const bool externalRun = IsExternalWindow(lastStart) || request.externalMode;
    ui_.LogMessage(externalRun ? "External memory program canceled" : "Device memory program canceled", log_kind::kPlain,
                   true);
  } else if ((run.verify && !run.verifyWhile) || run.verifyAfterwards) {
    if (!VerifyAfterwards(run, segments)) return false;
  }
  if (!run.failed && !cancelled) {
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    ui_.LogMessage(ProgrammedTimeText(static_cast<std::uint64_t>(elapsed.count())), log_kind::kSuccess, false);
    if (run.verify) ui_.LogMessage("Verification...OK", log_kind::kSuccess, false);
  }
  ProtectionState &protection = protection_.State();
  if (protection.restoreWrp && run.wrpLifted) {
    OB_STRUCT saved = protection.saved;
    saved.rdp = 0;
    options_.ApplyOptionBytes(saved, true);
    const ConnectionSettings &settings = target_.Settings();
    target_.ConnectTarget(settings.interface, settings.connect_under_reset, settings.debug_in_low_power,
                          settings.hot_plug, settings.access_port);
  }
  ui_.SetProgramStatus("Programming Complete.");
  // A run that failed gives no checksum: it would stand for memory that does not hold the file.
  if (run.verify && run.verifyWhile && !run.failed) {
    if (run.binary && request.binaryStart % 4 != 0 && Listed(kWordChecksumDevices, device.device_id)) {
      ui_.LogMessage("File checksum value do not correspond with the checksum value calculated from memory due to "
                     "binary progamed at a non 4-byte aligned address",
                     log_kind::kInfo, false);
    } else if (!noChecksum_ && !run.checksumLost && !cancelled) {
      ui_.LogMessage(FormatText("Programmed memory Checksum: 0x%08X", run.checksum), log_kind::kNote, false);
    } else if (noChecksum_ || run.checksumLost) {
      ui_.LogMessage("The checksum function is missing in the loader. Checksum value is not calculated.",
                     log_kind::kWarning, false);
    }
  }
  loader_.State().cancel = false;
  return true;
}
