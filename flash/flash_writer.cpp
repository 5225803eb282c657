#include "flash/flash_writer.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "common/status_code.h"
#include "common/storage_info_layout.h"
#include "flash/address_classes.h"
#include "flash/flash_write_plan.h"
#include "flash/protection_checks.h"
#include "loader/loader_messages.h"

namespace {

// A buffer of size bytes of value; empty when the memory is not there.
std::vector<std::uint8_t> Allocate(std::uint64_t size, std::uint8_t value, UserInterface &ui) {
  try {
    if (size > UINT32_MAX) throw std::bad_alloc();
    return std::vector<std::uint8_t>(static_cast<std::size_t>(size), value);
  } catch (const std::bad_alloc &) {
    ui.LogMessage("Failed to allocate memory!", log_kind::kError, true);
    return {};
  }
}

int Percent(std::uint64_t done, std::uint64_t total) { return total == 0 ? 100 : static_cast<int>(done * 100 / total); }

}  // namespace

bool FlashWriter::DualBank1Mb(const StorageInfo &info) const {
  // Only the device's own flash is numbered as two banks; an external memory's table is its own.
  return info.device_type == STORAGE_MCU_FLASH && Device().dual_bank_mode;
}

bool FlashWriter::Prepare(std::uint32_t address, bool byPath, const std::filesystem::path &path) {
  if (const int error = loader_.PrepareLoader(address, byPath, path); error != 0) {
    loader_.ReportLoaderError(error);
    return false;
  }
  return true;
}

void FlashWriter::LogWriteFailure(std::uint32_t address) {
  char line[64];
  std::snprintf(line, sizeof line, "Failed to write memory @%08X!", address);
  ui_.LogMessage(line, log_kind::kError, false);
}

bool FlashWriter::WriteFlashRange(std::uint32_t address, std::uint32_t length, const std::uint8_t *data,
                                  bool showProgress, std::uint32_t *failAddress, std::uint32_t *done, bool byPath,
                                  const std::filesystem::path &path) {
  const char *text = loader_.Context().storage.device_type == STORAGE_MCU_FLASH ? "Writing to flash memory..."
                                                                               : "Writing to external memory...";
  if (showProgress) ui_.UpdateWaitingPanel(text, 0);
  ui_.PumpMessages();
  // The first erase loads the loader afresh.
  loader_.State().loaded = false;
  StorageInfo info = loader_.Context().storage;
  for (const FlashWriteStep &step : PlanFlashWrite(address, length, Device(), info, DualBank1Mb(info))) {
    int rc = status::kOk;
    switch (step.kind) {
      case FlashStepKind::kOutOfRange:
        loader_.ReportLoaderError(loader_error::kNoLoader);
        rc = status::kLoaderFailed;
        break;
      case FlashStepKind::kEraseAndWrite:
        rc = EraseAndWriteBlock(step.address, step.length, data + step.offset, byPath, path);
        break;
      case FlashStepKind::kRewrite:
        rc = RewriteSectorRange(step.address, data + step.offset, step.length, info, byPath, path);
        break;
    }
    if (rc != status::kOk) {
      if (failAddress) *failAddress = step.address;
      if (done) *done = step.offset;
      return false;
    }
    if (showProgress) ui_.UpdateWaitingPanel(text, Percent(std::uint64_t{step.offset} + step.length, length));
    ui_.PumpMessages();
  }
  if (showProgress) ui_.UpdateWaitingPanel(text, 100);
  if (done) *done = length;
  return true;
}

int FlashWriter::EraseAndWriteBlock(std::uint32_t address, std::uint32_t length, const std::uint8_t *data, bool byPath,
                                    const std::filesystem::path &path) {
  const auto [first, second] = DataBanksOf(Device());
  const auto firstStart = static_cast<std::uint32_t>(first.start);
  const auto secondStart = static_cast<std::uint32_t>(second.start);
  const std::uint64_t a = address;
  int rc = status::kOk;
  if (first.Holds(a)) {
    rc = loader_.RunSectorErase(firstStart, firstStart, byPath, path);
    // A range that runs on into the second bank erases that one too; a failed first erase ends
    // the block before anything is written over unerased bytes.
    if (rc == status::kOk && second.size != 0 && a + length - 1 >= first.End()) {
      rc = loader_.RunSectorErase(secondStart, secondStart, byPath, path);
    }
  } else if (second.Holds(a)) {
    rc = loader_.RunSectorErase(secondStart, secondStart, byPath, path);
  } else {
    rc = loader_.RunSectorErase(address, address, byPath, path);
  }
  if (rc != status::kOk) return rc;
  return loader_.WriteThroughLoader(address, length, data, false, byPath, path);
}

int FlashWriter::RewriteSectorRange(std::uint32_t address, const std::uint8_t *data, std::uint32_t length,
                                    StorageInfo &info, bool byPath, const std::filesystem::path &path) {
  const DeviceParameters &device = Device();
  if (IsFirstCut441(device) && std::uint64_t{address} + length >= 0x08020000) {
    ui_.LogMessage("This operation is forbidden for Vexa32 device 0x441 cut 1.1 ", log_kind::kError, false);
    return status::kNotSupported;
  }
  const EraseUnit unit = RewriteUnitOf(address, length, device, info, DualBank1Mb(info));
  if (unit.size == 0 || address < unit.start || std::uint64_t{address - unit.start} + length > unit.size) {
    loader_.ReportLoaderError(loader_error::kNoLoader);
    return status::kLoaderFailed;
  }
  std::vector<std::uint8_t> buffer = Allocate(unit.size, 0, ui_);
  if (buffer.empty()) return status::kLoaderFailed;
  if (const int rc = loader_.ReadThroughLoader(unit.start, unit.size, buffer.data(), false, byPath, path, false);
      rc != status::kOk) {
    return rc;
  }
  std::copy(data, data + length, buffer.begin() + (address - unit.start));
  return EraseAndWriteBlock(unit.start, unit.size, buffer.data(), byPath, path);
}

int FlashWriter::WriteDirect(std::uint32_t address, const std::uint8_t *data, std::uint32_t length, bool showProgress,
                             std::uint32_t *failAddress) {
  std::uint32_t transfer = 0, offset = 0;
  const int rc = target_.WriteMemoryWithProgress(address, length, data, &transfer, &offset, showProgress, false);
  if (rc != status::kOk && failAddress) *failAddress = address + offset;
  return rc;
}

int FlashWriter::WriteInUnits(std::uint32_t address, const std::uint8_t *data, std::uint32_t length,
                              std::uint32_t unit, bool byPath, const std::filesystem::path &path) {
  const std::uint64_t start = address - address % unit;
  const std::uint64_t end = std::uint64_t{address} + length;
  const std::uint64_t alignedEnd = (end + unit - 1) / unit * unit;
  std::vector<std::uint8_t> buffer = Allocate(alignedEnd - start, 0, ui_);
  if (buffer.empty()) return status::kLoaderFailed;
  const auto total = static_cast<std::uint32_t>(buffer.size());
  const bool head = start != address, tail = alignedEnd != end;
  // The bytes around the range keep what the memory holds.
  if (head || (tail && total == unit)) {
    if (const int rc = loader_.ReadThroughLoader(static_cast<std::uint32_t>(start), unit, buffer.data(), false, byPath,
                                                 path, false);
        rc != status::kOk) {
      return rc;
    }
  }
  if (tail && total > unit) {
    if (const int rc = loader_.ReadThroughLoader(static_cast<std::uint32_t>(alignedEnd - unit), unit,
                                                 buffer.data() + total - unit, false, byPath, path, false);
        rc != status::kOk) {
      return rc;
    }
  }
  std::copy(data, data + length, buffer.begin() + (address - start));
  return loader_.WriteThroughLoader(static_cast<std::uint32_t>(start), total, buffer.data(), false, byPath, path);
}

bool FlashWriter::WriteTargetRange(std::uint32_t address, const std::uint8_t *data, std::uint32_t length,
                                   bool useLoader, const std::filesystem::path &loaderPath) {
  std::uint32_t failAddress = address;
  if (WriteRange(address, data, length, useLoader, loaderPath, true, &failAddress)) return true;
  LogWriteFailure(failAddress);
  return false;
}

bool FlashWriter::WriteRange(std::uint32_t address, const std::uint8_t *data, std::uint32_t length, bool useLoader,
                             const std::filesystem::path &loaderPath, bool showProgress, std::uint32_t *failAddress) {
  const DeviceParameters &device = Device();
  *failAddress = address;
  std::uint32_t done = 0;
  if (IsRamAddress(address, device) || useLoader) {
    if (!IsExternalWindow(address) && !useLoader) return WriteDirect(address, data, length, showProgress, failAddress) == 0;
    loader_.State().loaded = false;
    if (!Prepare(address, useLoader, loaderPath)) return false;
    if (IsWrittenInPlace(loader_.Context().storage.device_type)) {
      return WriteInUnits(address, data, length, 4, useLoader, loaderPath) == status::kOk;
    }
    return WriteFlashRange(address, length, data, showProgress, failAddress, &done, useLoader, loaderPath);
  }
  const std::filesystem::path flashLoader = target_.LoaderFile();
  if (!IsFlashAddress(address, device)) {
    if (!IsOtpAddress(address, device)) return WriteDirect(address, data, length, showProgress, failAddress) == 0;
    // OTP is programmed once and never erased.
    loader_.State().loaded = false;
    if (!Prepare(address, true, flashLoader)) return false;
    return WriteInUnits(address, data, length, OtpWriteUnitOf(device.device_id), true, flashLoader) == status::kOk;
  }
  loader_.State().loaded = false;
  if (!Prepare(address, true, flashLoader)) return false;
  loader_.PrepareCoreForLoader();
  OB_STRUCT record{};
  options_.ReadOptionBytes(record);
  // The state is only told; the write is tried anyway and its own result decides.
  if (record.rdp != 0) {
    ui_.LogMessage("Read out protection is activated", log_kind::kWarning, false);
  } else if (IsReadProtected(record, -1, Device())) {
    ui_.LogMessage("Some flash pages are read protected!", log_kind::kWarning, false);
  } else if (IsWriteProtected(record, Device())) {
    ui_.LogMessage("Some flash pages are write protected!", log_kind::kWarning, false);
  }
  return WriteFlashRange(address, length, data, showProgress, failAddress, &done, true, flashLoader);
}

bool FlashWriter::WriteValueList(const std::vector<PROG_STRUCT> &list, int width, bool useLoader,
                                 const std::filesystem::path &loaderPath) {
  if (width != 1 && width != 2 && width != 4) return false;
  const auto w = static_cast<std::uint32_t>(width);
  ui_.UpdateWaitingPanel("", 0);
  loader_.State().loaded = false;
  std::size_t i = 0;
  while (i < list.size()) {
    std::size_t j = i + 1;
    while (j < list.size() && list[j].address == list[j - 1].address + w) ++j;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(j - i) * w);
    for (std::size_t k = i; k < j; ++k) {
      for (std::uint32_t b = 0; b < w; ++b) bytes[(k - i) * w + b] = static_cast<std::uint8_t>(list[k].value >> (8 * b));
    }
    std::uint32_t failAddress = list[i].address;
    const bool whole = i == 0 && j == list.size();
    if (!WriteRange(list[i].address, bytes.data(), static_cast<std::uint32_t>(bytes.size()), useLoader, loaderPath,
                    whole, &failAddress)) {
      LogWriteFailure(failAddress);
      return false;
    }
    i = j;
  }
  return true;
}

int FlashWriter::WriteMergedUnits(std::uint32_t start, std::vector<std::uint8_t> &bytes, std::uint32_t unit,
                                  bool writeInPlace, bool byPath, const std::filesystem::path &path) {
  const auto total = static_cast<std::uint32_t>(bytes.size());
  if (writeInPlace) return loader_.WriteThroughLoader(start, total, bytes.data(), false, byPath, path);
  StorageInfo info = loader_.Context().storage;
  const bool dual = DualBank1Mb(info);
  const EraseUnit first = RewriteUnitOf(start, unit, Device(), info, dual);
  const EraseUnit last = RewriteUnitOf(start + total - unit, unit, Device(), info, dual);
  if (first == last) return RewriteSectorRange(start, bytes.data(), total, info, byPath, path);
  for (std::uint32_t o = 0; o < total; o += unit) {
    if (const int rc = RewriteSectorRange(start + o, bytes.data() + o, unit, info, byPath, path); rc != status::kOk) {
      return rc;
    }
  }
  return status::kOk;
}

bool FlashWriter::WriteValue(std::uint32_t address, std::uint32_t value, int width) {
  if (width != 1 && width != 2 && width != 4) return false;
  const auto w = static_cast<std::uint32_t>(width);
  std::uint8_t bytes[4];
  for (std::uint32_t b = 0; b < 4; ++b) bytes[b] = static_cast<std::uint8_t>(value >> (8 * b));
  const DeviceParameters &device = Device();
  const std::uint64_t last = std::uint64_t{address} + w - 1;
  if (last > UINT32_MAX) return false;

  // Reads the unit(s) holding the value through the loaded loader, merges the value in and writes
  // them: in place, or over erased bytes as they are, else by rewriting their erase units.
  auto mergeUnits = [&](std::uint32_t unit, bool inPlace, bool eepromInPlace, bool byPath,
                        const std::filesystem::path &path) {
    const std::uint32_t start = address - address % unit;
    const std::uint32_t count = (last - start) / unit + 1;
    std::vector<std::uint8_t> units(std::size_t{count} * unit);
    if (const int rc = loader_.ReadThroughLoader(start, static_cast<std::uint32_t>(units.size()), units.data(), false,
                                                 byPath, path, false);
        rc != status::kOk) {
      return rc;
    }
    const std::uint8_t erased = loader_.Context().storage.erase_value;
    const bool blank = std::all_of(units.begin(), units.end(), [&](std::uint8_t b) { return b == erased; });
    std::copy(bytes, bytes + w, units.begin() + (address - start));
    return WriteMergedUnits(start, units, unit, inPlace || blank || (eepromInPlace && count == 1), byPath, path);
  };

  int rc = status::kOk;
  bool external = false;
  if (IsRamAddress(address, device)) {
    if (IsExternalWindow(address)) {
      external = true;
      loader_.State().loaded = false;
      if (!Prepare(address, false, {})) return false;
      rc = mergeUnits(4, IsWrittenInPlace(loader_.Context().storage.device_type), false, false, {});
    } else {
      rc = WriteDirect(address, bytes, w, false, nullptr);
    }
  } else if (IsFlashAddress(address, device)) {
    const std::filesystem::path flashLoader = target_.LoaderFile();
    loader_.State().loaded = false;
    if (!Prepare(address, true, flashLoader)) return false;
    const std::uint32_t unit = WriteUnitOf(device.device_id);
    rc = mergeUnits(unit, false, unit == 4 && IsDataMemoryAddress(address, device), true, flashLoader);
  } else if (IsOtpAddress(address, device)) {
    const std::filesystem::path flashLoader = target_.LoaderFile();
    loader_.State().loaded = false;
    if (!Prepare(address, true, flashLoader)) return false;
    rc = mergeUnits(OtpWriteUnitOf(device.device_id), true, false, true, flashLoader);
  } else {
    rc = WriteDirect(address, bytes, w, false, nullptr);
  }
  if (rc != status::kOk) return false;

  std::uint8_t back[8] = {};
  if (external) {
    const std::uint32_t start = address & ~3u;
    const std::uint32_t size = (static_cast<std::uint32_t>(last) & ~3u) == start ? 4 : 8;
    if (loader_.ReadThroughLoader(start, size, back, false, false, {}, false) != status::kOk) return false;
    return std::equal(bytes, bytes + w, back + (address - start));
  }
  return ReadBack(address, back, w) && std::equal(bytes, bytes + w, back);
}

bool FlashWriter::ReadBack(std::uint32_t address, std::uint8_t *bytes, std::uint32_t length) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (target_.ReadMemoryWithProgress(address, length, bytes, nullptr, nullptr, false, false) == status::kOk) return true;
  }
  return false;
}
