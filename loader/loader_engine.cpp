#include "loader/loader_engine.h"

#include <chrono>
#include <vector>

#include "common/hw_constants.h"
#include "common/status_code.h"
#include "loader/loader_call.h"
#include "loader/loader_description.h"
#include "loader/loader_file.h"
#include "loader/loader_ram.h"

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

long long WholeSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

int Percent(std::uint64_t done, std::uint64_t total) { return total ? static_cast<int>(done * 100 / total) : 100; }

}  // namespace

LoaderEngine::LoaderEngine(VortinDBG &target, UserInterface &ui, WindowHooks &hooks, const ExternalLoaderList &loaders,
                           std::recursive_mutex &displayLock)
    : target_(target),
      ui_(ui),
      hooks_(hooks),
      loaders_(loaders),
      displayLock_(displayLock),
      commandThread_(std::this_thread::get_id()) {}

LoaderChoiceResult LoaderEngine::FindExternalLoaderForAddress(std::uint32_t address) const {
  LoaderChoiceResult choice{loader_error::kNoLoader, {}};
  int matches = 0;
  for (const PRECHARGED_LOADER &entry : loaders_.Entries()) {
    const std::uint64_t start = entry.storage_info.start_address;
    if (start <= address && address < start + entry.storage_info.device_size) {
      if (++matches == 1) choice.path = entry.path;
    }
  }
  if (matches == 1) choice.error = 0;
  if (matches > 1) choice = {loader_error::kSeveralLoaders, {}};
  return choice;
}

bool LoaderEngine::CheckConnection() {
  if (std::this_thread::get_id() == commandThread_) return hooks_.ConnectionCheck();
  // A worker never connects: it only tests the link that exists.
  int state = 0;
  return target_.ReadCoreState(&state) == status::kOk;
}

int LoaderEngine::PrepareCoreForLoader() {
  const std::uint8_t ap = Port();
  if (const int rc = target_.ResetTarget(target_.Settings().reset_mode, ap); rc != status::kOk) return rc;
  if (const int rc = target_.IdentifyDevice(); rc != status::kOk) return rc;
  // The start state points into RAM, as at every loader call.
  for (const auto &[reg, value] : {std::pair{kRegPc, 0x20000000u}, {kRegMsp, 0x20000000u}, {kRegXpsr, HW_XPSR_T}}) {
    if (const int rc = target_.Probe().WriteCoreRegister(reg, value, ap); rc != status::kOk) return rc;
  }
  return status::kOk;
}

int LoaderEngine::PrepareLoader(std::uint32_t address, bool byPath, const std::filesystem::path &path) {
  const Lock lock(displayLock_);
  LoaderContext &context = state_.context;
  context.Clear();
  state_.loaded = false;
  if (!CheckConnection()) return loader_error::kNoDeviceInfo;

  std::filesystem::path file = path;
  if (!byPath) {
    const LoaderChoiceResult choice = FindExternalLoaderForAddress(address);
    if (choice.error != 0) return choice.error;
    file = choice.path;
  }
  context.file = file;
  LoaderFile loader;
  if (const int rc = loader.Open(file); rc != 0) return rc;
  if (const int rc = DescribeLoader(loader, context); rc != 0) return rc;

  const DeviceParameters &device = target_.Device();
  const std::uint32_t ramBase = device.ram_base;
  LoaderRamLayout layout;
  if (const int rc = PlanLoaderRam(device.device_id, ramBase, device.ram_size, CopiedSize(loader), layout); rc != 0) return rc;
  context.stackSize = layout.stackSize;
  context.stackTop = layout.stackTop;
  context.bufferAddress = layout.bufferAddress;
  context.bufferSize = layout.bufferSize;

  const std::vector<std::uint8_t> zeros(kLoaderBufferUnit, 0);
  if (WriteMemory(context.bufferAddress, kLoaderBufferUnit, zeros.data()) != status::kOk) {
    return loader_error::kNotTransferred;
  }
  if (PrepareCoreForLoader() != status::kOk) return loader_error::kNotTransferred;
  if (!context.Has(LoaderFunction::kBreakPoint)) {
    // BKPT #0, where every call returns. Without it a call would run on into whatever RAM holds,
    // so a write that did not arrive fails the placement like the loader's own segments.
    const std::uint8_t bkpt[] = {0x00, 0xBE};
    if (WriteMemory(ramBase, sizeof bkpt, bkpt) != status::kOk) return loader_error::kNotTransferred;
    context.functions[static_cast<std::size_t>(LoaderFunction::kBreakPoint)] = ramBase + 1;
  }
  std::uint32_t at = ramBase + 4;
  for (std::size_t i = 0; i < loader.SegmentCount(); ++i) {
    const LoaderSegment &segment = loader.Segment(i);
    if (i == loader.StorageInfoSegment() || segment.type != 1) continue;
    const auto size = static_cast<std::uint32_t>(segment.bytes.size());
    if (WriteMemory(at, size, segment.bytes.data()) != status::kOk) return loader_error::kNotTransferred;
    at += size;
  }
  // The loader's Init has not run in this placement.
  state_.initPending = true;
  state_.loaded = true;
  return 0;
}

void LoaderEngine::ReportLoaderError(int number) {
  ui_.LogMessage(LoaderErrorMessage(number), log_kind::kError, LoaderErrorHasBox(number));
}

void LoaderEngine::KeepWatchdogsAlive() {
  for (const TargetWordWrite &w : WatchdogRefreshWrites(target_.Device().device_id)) {
    target_.WriteTargetWord(w.address, w.value);
  }
}

std::uint32_t LoaderEngine::VoltageRange() const {
  return TakesVoltageRange(target_.Device().device_id) ? target_.Device().voltage_range : 0;
}

int LoaderEngine::FunctionMissing() {
  ReportLoaderError(loader_error::kFunctionMissing);
  return status::kLoaderFailed;
}

int LoaderEngine::EnsureLoaded(std::uint32_t address, bool byPath, const std::filesystem::path &path) {
  if (state_.loaded) {
    // The loaded loader serves only when it is the one asked for: another operation may have left
    // its own loader in RAM, which must not answer for this one's memory.
    const std::filesystem::path wanted = byPath ? path : FindExternalLoaderForAddress(address).path;
    if (!wanted.empty() && wanted == state_.context.file) return status::kOk;
  }
  if (const int error = PrepareLoader(address, byPath, path); error != 0) {
    ReportLoaderError(error);
    return status::kLoaderFailed;
  }
  return status::kOk;
}

int LoaderEngine::Call(LoaderFunction function, const std::array<std::uint32_t, 4> &args, std::uint32_t &r0,
                       std::uint32_t *r1) {
  const LoaderContext &context = state_.context;
  if (!context.Has(function)) return FunctionMissing();
  DbgDev &probe = target_.Probe();
  const std::uint8_t ap = Port();
  const LoaderRegisterBlock block =
      BuildRegisterBlock(args, static_cast<std::uint32_t>(context.Address(LoaderFunction::kBreakPoint)),
                         static_cast<std::uint32_t>(context.Address(function)), context.stackTop);
  for (int reg = 0; reg < kLoaderRegisterCount; ++reg) {
    if (const int rc = probe.WriteCoreRegister(reg, block[reg], ap); rc != status::kOk) return rc;
  }
  if (const int rc = probe.RunCore(0, ap); rc != status::kOk) return rc;

  const int limit = state_.limits.Of(function);
  const bool pumpTwice = function != LoaderFunction::kInit;
  const long long start = WholeSeconds();
  int state = kCoreRunning;
  while (WholeSeconds() - start < limit && !state_.cancel) {
    KeepWatchdogsAlive();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ui_.PumpMessages();
    if (const int rc = probe.GetCoreState(&state, ap); rc != status::kOk) return rc;
    if (pumpTwice) ui_.PumpMessages();
    if (state != kCoreRunning) break;
  }
  state_.lastCoreState = state;
  if (state == kCoreRunning) {
    // Given up: the loader is stopped where it is, so that nothing runs on behind the caller.
    probe.HaltCore(1, ap);
    return status::kLoaderTimeout;
  }
  if (const int rc = probe.HaltCore(1, ap); rc != status::kOk) return rc;
  if (const int rc = probe.ReadCoreRegister(0, &r0, ap); rc != status::kOk) return rc;
  if (r1) return probe.ReadCoreRegister(1, r1, ap);
  return status::kOk;
}

int LoaderEngine::CallFunction(LoaderFunction function, const std::array<std::uint32_t, 4> &args,
                               std::uint32_t *r0, std::uint32_t *r1) {
  const Lock lock(displayLock_);
  std::uint32_t first = 0;
  const int rc = Call(function, args, first, r1);
  if (r0) *r0 = first;
  return rc;
}

int LoaderEngine::CallChecked(LoaderFunction function, const std::array<std::uint32_t, 4> &args, int failure) {
  std::uint32_t r0 = 0;
  if (const int rc = Call(function, args, r0); rc != status::kOk) return rc;
  if (r0 == 1) return status::kOk;
  if (failure != 0) ReportLoaderError(failure);
  return status::kLoaderFailed;
}

int LoaderEngine::RunInit(std::uint8_t mode) {
  const Lock lock(displayLock_);
  if (!state_.context.Has(LoaderFunction::kInit)) return FunctionMissing();
  target_.Probe().HaltCore(1, Port());
  const int rc = CallChecked(LoaderFunction::kInit, {mode, 0, 0, 0}, 0);  // a failing Init says nothing
  state_.initPending = false;
  return rc;
}

int LoaderEngine::InitIfPending(std::uint8_t mode) { return state_.initPending ? RunInit(mode) : status::kOk; }

int LoaderEngine::RunTransfer(LoaderFunction function, std::uint8_t initMode, std::uint32_t address,
                              std::uint32_t length, std::uint32_t fourth, int failure) {
  const Lock lock(displayLock_);
  if (!state_.context.Has(function)) return FunctionMissing();
  if (const int rc = InitIfPending(initMode); rc != status::kOk) return rc;
  return CallChecked(function, {address, length, state_.context.bufferAddress, fourth}, failure);
}

int LoaderEngine::RunRead(std::uint32_t address, std::uint32_t length) {
  return RunTransfer(LoaderFunction::kRead, 0, address, length, 0, loader_error::kReadFailed);
}

int LoaderEngine::RunWrite(std::uint32_t address, std::uint32_t length) {
  return RunTransfer(LoaderFunction::kWrite, 1, address, length, VoltageRange(), loader_error::kProgramFailed);
}

int LoaderEngine::RunWriteOB(std::uint32_t address, std::uint32_t length) {
  return RunTransfer(LoaderFunction::kWriteOB, 0, address, length, VoltageRange(), loader_error::kProgramFailed);
}

int LoaderEngine::RunVerify(const std::array<std::uint32_t, 4> &words, std::uint32_t *result,
                            std::uint32_t *accumulated) {
  const Lock lock(displayLock_);
  std::uint32_t r0 = 0, r1 = 0;
  if (const int rc = Call(LoaderFunction::kVerify, words, r0, &r1); rc != status::kOk) return rc;
  if (result) *result = r0;
  if (accumulated) *accumulated += r1;
  return status::kOk;
}

int LoaderEngine::RunMassErase(std::uint32_t address, bool byPath, const std::filesystem::path &path) {
  const Lock lock(displayLock_);
  if (const int rc = EnsureLoaded(address, byPath, path); rc != status::kOk) return rc;
  if (const int rc = RunInit(1); rc != status::kOk) return rc;
  return CallChecked(LoaderFunction::kMassErase, {VoltageRange(), 0, 0, 0}, loader_error::kMassEraseFailed);
}

int LoaderEngine::RunEraseBank(int bank, std::uint32_t address, bool byPath, const std::filesystem::path &path) {
  const Lock lock(displayLock_);
  if (const int rc = EnsureLoaded(address, byPath, path); rc != status::kOk) return rc;
  if (const int rc = RunInit(0); rc != status::kOk) return rc;
  const std::uint32_t voltage = target_.Device().device_id == 0x450 ? 0 : VoltageRange();
  return bank == 1 ? CallChecked(LoaderFunction::kEraseBank1, {voltage, 0, 0, 0}, loader_error::kEraseBank1Failed)
                   : CallChecked(LoaderFunction::kEraseBank2, {voltage, 0, 0, 0}, loader_error::kEraseBank2Failed);
}

int LoaderEngine::RunSectorErase(std::uint32_t start, std::uint32_t end, bool byPath,
                                 const std::filesystem::path &path) {
  const Lock lock(displayLock_);
  if (const int rc = EnsureLoaded(start, byPath, path); rc != status::kOk) return rc;
  if (const int rc = RunInit(1); rc != status::kOk) return rc;
  const DeviceParameters &device = target_.Device();
  const std::uint32_t option =
      SectorEraseReadsOptionWord(device.device_id) ? target_.ReadTargetWord(kSectorEraseOptionWord) : 0;
  const auto [r2, r3] = SectorEraseArguments(device.device_id, device.voltage_range, device.flash_size, option);
  return CallChecked(LoaderFunction::kSectorErase, {start, end, r2, r3}, loader_error::kSectorEraseFailed);
}

int LoaderEngine::RunCheckSum(std::uint32_t address, std::uint32_t length, std::uint32_t *checksum, bool byPath,
                              const std::filesystem::path &path) {
  const Lock lock(displayLock_);
  if (const int rc = EnsureLoaded(address, byPath, path); rc != status::kOk) return rc;
  if (const int rc = RunInit(0); rc != status::kOk) return rc;
  std::uint32_t r0 = 0;
  if (const int rc = Call(LoaderFunction::kCheckSum, {address, length, 0, 0}, r0); rc != status::kOk) return rc;
  if (checksum) *checksum = r0;
  return status::kOk;
}

int LoaderEngine::ReadMemory(std::uint32_t address, std::uint32_t length, std::uint8_t *destination) {
  return target_.ReadMemoryWithProgress(address, length, destination, nullptr, nullptr, false, false);
}

int LoaderEngine::WriteMemory(std::uint32_t address, std::uint32_t length, const std::uint8_t *source) {
  return target_.WriteMemoryWithProgress(address, length, source, nullptr, nullptr, false, false);
}

int LoaderEngine::ReadThroughLoader(std::uint32_t address, std::uint32_t length, std::uint8_t *destination,
                                    bool showProgress, bool byPath, const std::filesystem::path &path,
                                    bool dialogProgress) {
  const Lock lock(displayLock_);
  if (const int rc = EnsureLoaded(address, byPath, path); rc != status::kOk) return rc;
  const LoaderContext &context = state_.context;
  const std::uint32_t unit = context.bufferSize;
  const std::uint64_t chunks = (std::uint64_t{length} + unit - 1) / unit;
  const char *text =
      context.storage.device_type == STORAGE_MCU_FLASH ? "Reading from flash memory..." : "Reading from external memory...";
  auto progress = [&](int percent) {
    if (!showProgress) return;
    if (dialogProgress) {
      ui_.SetProgramProgress(percent);
    } else {
      ui_.UpdateWaitingPanel(text, percent);
    }
  };
  if (showProgress && !dialogProgress) ui_.ShowWaitingPanel(text, false, 0);
  progress(0);
  state_.initPending = true;
  int rc = status::kOk;
  for (std::uint64_t i = 0; i < chunks; ++i) {
    const auto offset = static_cast<std::uint32_t>(i * unit);
    const std::uint32_t n = std::min(unit, length - offset);
    if (context.Has(LoaderFunction::kRead)) {
      if ((rc = RunRead(address + offset, n)) != status::kOk) return rc;
      if ((rc = ReadMemory(context.bufferAddress, n, destination + offset)) != status::kOk) return rc;
    } else {
      if ((rc = InitIfPending(0)) != status::kOk) return rc;
      if ((rc = ReadMemory(address + offset, n, destination + offset)) != status::kOk) return rc;
    }
    progress(Percent(i, chunks));
    ui_.PumpMessages();
  }
  progress(100);
  return rc;
}

int LoaderEngine::ReadThroughLoaderLocked(std::uint32_t address, std::uint32_t length, std::uint8_t *destination,
                                          bool byPath, const std::filesystem::path &path) {
  const Lock lock(displayLock_);
  if (const int rc = EnsureLoaded(address, byPath, path); rc != status::kOk) return rc;
  const LoaderContext &context = state_.context;
  const std::uint32_t unit = context.bufferSize;
  int rc = status::kOk;
  for (std::uint64_t offset = 0; offset < length; offset += unit) {
    const auto at = static_cast<std::uint32_t>(offset);
    const std::uint32_t n = std::min<std::uint64_t>(unit, length - offset);
    if (context.Has(LoaderFunction::kRead)) {
      if (RunRead(address + at, n) != status::kOk) {
        RunInit(0);
        if ((rc = RunRead(address + at, n)) != status::kOk) return rc;
      }
      ui_.PumpMessages();
      if ((rc = ReadMemory(context.bufferAddress, n, destination + at)) != status::kOk) return rc;
    } else {
      if ((rc = InitIfPending(0)) != status::kOk) return rc;
      if ((rc = ReadMemory(address + at, n, destination + at)) != status::kOk) return rc;
    }
  }
  return rc;
}

int LoaderEngine::WriteChunks(LoaderFunction function, std::uint32_t address, std::uint32_t length,
                              const std::uint8_t *source, bool showProgress, bool byPath,
                              const std::filesystem::path &path) {
  const Lock lock(displayLock_);
  if (const int rc = EnsureLoaded(address, byPath, path); rc != status::kOk) return rc;
  const LoaderContext &context = state_.context;
  const std::uint32_t unit = context.bufferSize;
  const std::uint64_t chunks = (std::uint64_t{length} + unit - 1) / unit;
  const char *text =
      context.storage.device_type == STORAGE_MCU_FLASH ? "Writing to flash memory..." : "Writing to external memory...";
  if (showProgress) ui_.ShowWaitingPanel(text, false, 0);
  state_.initPending = true;
  int rc = status::kOk;
  for (std::uint64_t i = 0; i < chunks; ++i) {
    const auto offset = static_cast<std::uint32_t>(i * unit);
    const std::uint32_t n = std::min(unit, length - offset);
    if (context.Has(function)) {
      if ((rc = WriteMemory(context.bufferAddress, n, source + offset)) != status::kOk) return rc;
      rc = function == LoaderFunction::kWrite ? RunWrite(address + offset, n) : RunWriteOB(address + offset, n);
      if (rc != status::kOk) return rc;
    } else {
      if ((rc = InitIfPending(0)) != status::kOk) return rc;
      if ((rc = WriteMemory(address + offset, n, source + offset)) != status::kOk) return rc;
    }
    if (showProgress) ui_.UpdateWaitingPanel(text, Percent(i, chunks));
    ui_.PumpMessages();
  }
  if (showProgress) ui_.UpdateWaitingPanel(text, 100);
  return rc;
}

int LoaderEngine::WriteThroughLoader(std::uint32_t address, std::uint32_t length, const std::uint8_t *source,
                                     bool showProgress, bool byPath, const std::filesystem::path &path) {
  return WriteChunks(LoaderFunction::kWrite, address, length, source, showProgress, byPath, path);
}

int LoaderEngine::WriteOptionBytesThroughLoader(std::uint32_t address, std::uint32_t length,
                                                const std::uint8_t *source, bool showProgress, bool byPath,
                                                const std::filesystem::path &path) {
  return WriteChunks(LoaderFunction::kWriteOB, address, length, source, showProgress, byPath, path);
}
