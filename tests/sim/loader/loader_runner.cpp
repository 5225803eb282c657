/*
 * Plans target RAM for a loader, copies the loader there and calls its functions by setting the
 * core registers and letting the core run until it stops. Load has to succeed before Call, since
 * it fixes the layout, the return breakpoint and the image that function names are looked up in.
 * Call then prepares the stack and registers, polls the core while serving the watchdogs, and
 * collects the results and the stack depth. Both work through the one debug device and access port
 * given to the constructor.
 */
#include "tests/sim/loader/loader_runner.h"

#include <chrono>
#include <thread>

#include "common/hw_constants.h"
#include "common/status_code.h"

namespace loadertest {

namespace {

constexpr std::uint32_t kStackPattern = 0xA5;
constexpr std::uint32_t kEngineSpare = 548;  // RAM the engine keeps beyond the loader and its stack
constexpr int kRegisterBlock = 19;           // R0-R12, SP, LR, PC, xPSR, MSP, PSP

// Seconds are truncated, so a wait can end up to a second early: one begun at 10.9 with a limit of
// 5 ends at 15.0, after 4.1 seconds.
long long WholeSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

// With RAM at 0x20000000 of 0x8000 bytes and 0x1000 bytes copied, the stack top is 0x20001400, the
// buffer starts at 0x20001420 and its size is 0x6BE0 rounded down to 0x6A00. The layout is written
// even when the answer is false.
bool PlanLoaderRam(std::uint16_t deviceId, std::uint32_t ramBase, std::uint32_t ramSize, std::uint32_t copiedSize,
                   RamLayout &layout) {
  layout = RamLayout{ramBase, ramSize, copiedSize, 1024, 0, 0, 0};
  // The sums are done in 64 bits so that a very large size cannot wrap and seem to fit.
  const std::uint64_t s = copiedSize;
  if (s + 1024 + kEngineSpare > ramSize) {
    layout.stackSize = 512;
    if (s + 512 + kEngineSpare > ramSize) return false;
  }
  layout.stackTop = ramBase + copiedSize + layout.stackSize;
  // On 0x450 the buffer is aligned to 32 bytes: a stack top ending in 0x408 gives a buffer ending
  // in 0x440. Elsewhere it follows 32 bytes above the stack top, and the spare of 548 bytes then
  // leaves room for at least one block of 512.
  layout.bufferAddress = deviceId == 0x450 ? (layout.stackTop & ~31u) + 64 : layout.stackTop + 32;
  layout.bufferSize = (ramBase + ramSize - layout.bufferAddress) & ~511u;
  return true;
}

int TimeLimitSeconds(const std::string &function) {
  if (function == "Init") return 5;
  if (function == "Read" || function == "Write" || function == "WriteOB" || function == "SectorErase") return 30;
  if (function == "Verify") return 100;
  return 300;  // MassErase, EraseBank1, EraseBank2, CheckSum
}

int LoaderRunner::Load(const LoaderImage &image) {
  // Cleared first, so after a failed load Call refuses to run anything.
  image_ = nullptr;
  if (!PlanLoaderRam(deviceId_, ramBase_, ramSize_, image.CopiedSize(), layout_)) return kLoaderTooBig;
  const std::vector<std::uint8_t> zeros(512, 0);
  if (Write(layout_.bufferAddress, zeros) != status::kOk) return kLoaderNotTransferred;

  // The core under debug, reset and halted, with a start state that points into RAM.
  if (dev_.HaltCore(1, ap_) != status::kOk || dev_.ResetWithVectorCatch(0, 0, ap_) != status::kOk)
    return kLoaderNotTransferred;
  // The T bit has to be set because these cores execute Thumb code only.
  for (const auto &[reg, value] : {std::pair{kRegPc, ramBase_}, {kRegMsp, ramBase_}, {kRegXpsr, HW_XPSR_T}}) {
    if (dev_.WriteCoreRegister(reg, value, ap_) != status::kOk) return kLoaderNotTransferred;
  }

  // A BreakPoint function in the loader takes precedence over the instruction placed at the RAM
  // base.
  if (const std::optional<std::uint32_t> own = image.Function("BreakPoint")) {
    breakPoint_ = *own;
  } else {
    Write(ramBase_, {0x00, 0xBE});  // BKPT #0; the engine ignores this write's result
    // Bit 0 marks a Thumb address, which a return through LR needs.
    breakPoint_ = ramBase_ + 1;
  }
  // The first word is kept for the breakpoint, and the segments follow without gaps. Segments of
  // 0x100 and 0x40 bytes land at base + 4 and base + 0x104.
  std::uint32_t at = ramBase_ + 4;
  for (const LoadSegment &segment : image.copied) {
    if (Write(at, segment.bytes) != status::kOk) return kLoaderNotTransferred;
    at += static_cast<std::uint32_t>(segment.bytes.size());
  }
  // Just the pointer is kept, so the image must outlive every later Call.
  image_ = &image;
  return 0;
}

int LoaderRunner::FillStack() {
  // The loader starts 4 bytes above the RAM base while the stack top is counted from the base
  // itself, so a 1024-byte stack has 1020 bytes to fill.
  const std::uint32_t bottom = ramBase_ + 4 + layout_.copiedSize;
  return Write(bottom, std::vector<std::uint8_t>(layout_.stackTop - bottom, kStackPattern));
}

void LoaderRunner::KeepWatchdogsAlive() {
  // The writes of the program's wait loops on these devices; failures do not matter. 0x450 has
  // two independent watchdogs of its own, with prescaler 6.
  if (deviceId_ == 0x450) {
    for (const std::uint32_t base : {HW_IWDG1_BASE_0X450, HW_IWDG2_BASE_0X450}) {
      // The access key must come before the prescaler, as that register is write protected until
      // it is unlocked.
      dev_.WriteDebugRegister(base + HW_IWDG_KR, HW_IWDG_KEY_REFRESH, ap_);
      dev_.WriteDebugRegister(base + HW_IWDG_KR, HW_IWDG_KEY_ACCESS, ap_);
      dev_.WriteDebugRegister(base + HW_IWDG_PR, 6, ap_);
    }
  } else {
    dev_.WriteDebugRegister(HW_IWDG_BASE + HW_IWDG_KR, HW_IWDG_KEY_REFRESH, ap_);
    dev_.WriteDebugRegister(HW_IWDG_BASE + HW_IWDG_KR, HW_IWDG_KEY_ACCESS, ap_);
    dev_.WriteDebugRegister(HW_IWDG_BASE + HW_IWDG_PR, 7, ap_);
  }
  dev_.WriteDebugRegister(HW_WWDG_BASE + HW_WWDG_CFR, 0x1FF, ap_);
  dev_.WriteDebugRegister(HW_WWDG_BASE + HW_WWDG_CR, 0x7F, ap_);
}

CallResult LoaderRunner::Call(const std::string &function, std::vector<std::uint32_t> args, int limitSeconds) {
  CallResult result;
  const std::optional<std::uint32_t> entry = image_ ? image_->Function(function) : std::nullopt;
  // Arguments travel in R0 to R3 alone. The refusal comes before anything is written to the
  // target.
  if (!entry || args.size() > 4) {
    result.status = status::kLoaderFailed;
    return result;
  }
  if (limitSeconds < 0) limitSeconds = TimeLimitSeconds(function);
  if ((result.status = FillStack()) != status::kOk) return result;

  args.resize(4, 0);
  std::array<std::uint32_t, kRegisterBlock> block{};
  for (int i = 0; i < 4; ++i) block[i] = args[i];
  // LR holds the breakpoint address, so returning from the function stops the core.
  block[14] = breakPoint_;
  block[kRegPc] = *entry;
  block[kRegXpsr] = HW_XPSR_T;
  block[kRegMsp] = layout_.stackTop;
  // The order matters: register 13, the current stack pointer, gets 0 first, and MSP, later in the
  // block, then puts the stack top in place.
  for (int reg = 0; reg < kRegisterBlock; ++reg) {
    if ((result.status = dev_.WriteCoreRegister(reg, block[reg], ap_)) != status::kOk) return result;
  }
  if ((result.status = dev_.RunCore(0, ap_)) != status::kOk) return result;

  const long long start = WholeSeconds();
  int state = kCoreRunning;
  // With a limit of 0 the loop is not entered and the call counts as timed out.
  while (WholeSeconds() - start < limitSeconds) {
    KeepWatchdogsAlive();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if ((result.status = dev_.GetCoreState(&state, ap_)) != status::kOk) return result;
    if (state != kCoreRunning) break;
  }
  result.coreState = state;
  // After a timeout the core is left running and no registers are read.
  if (state == kCoreRunning) {
    result.status = status::kLoaderTimeout;
    return result;
  }
  // The wait ends on any state but running, so the core is halted explicitly before its registers
  // are read.
  if ((result.status = dev_.HaltCore(1, ap_)) != status::kOk) return result;
  if ((result.status = dev_.ReadCoreRegister(0, &result.r0, ap_)) != status::kOk) return result;
  if ((result.status = dev_.ReadCoreRegister(1, &result.r1, ap_)) != status::kOk) return result;
  if ((result.status = dev_.ReadCoreRegister(kRegPc, &result.pc, ap_)) != status::kOk) return result;

  const std::uint32_t bottom = ramBase_ + 4 + layout_.copiedSize;
  std::vector<std::uint8_t> stack;
  if ((result.status = Read(bottom, layout_.stackTop - bottom, stack)) != status::kOk) return result;
  // The stack grows down, so the unbroken pattern from the bottom up is the part not reached. If
  // 900 of 1020 bytes are intact, 120 were used. A deepest byte that happens to equal the pattern
  // counts as untouched.
  std::size_t untouched = 0;
  while (untouched < stack.size() && stack[untouched] == kStackPattern) ++untouched;
  result.stackUsed = static_cast<std::uint32_t>(stack.size() - untouched);
  return result;
}

int LoaderRunner::WriteBuffer(const std::vector<std::uint8_t> &bytes) {
  // Before a successful plan the buffer size is 0, so any data is refused.
  if (bytes.size() > layout_.bufferSize) return status::kBadParameter;
  return Write(layout_.bufferAddress, bytes);
}

int LoaderRunner::Read(std::uint32_t address, std::uint32_t length, std::vector<std::uint8_t> &bytes) {
  bytes.assign(length, 0);
  return dev_.ReadMemory(address, bytes.data(), length, nullptr, ap_);
}

int LoaderRunner::Write(std::uint32_t address, const std::vector<std::uint8_t> &bytes) {
  return dev_.WriteMemory(address, bytes.data(), static_cast<std::uint32_t>(bytes.size()), nullptr, ap_);
}

}  // namespace loadertest
