/*
 * Runs loader functions on the target through the program's engine and measures the stack each
 * call used. Load comes first: it records the copied size, from which the stack's lower end is
 * computed, and has the engine prepare the file. Call then paints the stack, runs the function and
 * collects its results, core state and stack depth through the probe.
 */
#include "tests/sim/loader/loader_runner.h"

#include <optional>

#include "common/status_code.h"

namespace loadertest {

namespace {

// Marks stack bytes no call has touched; a function that itself stores this value at its deepest
// point is measured slightly too low.
constexpr std::uint8_t kStackPattern = 0xA5;

std::optional<LoaderFunction> FunctionNamed(const std::string &name) {
  for (std::size_t i = 0; i < kLoaderFunctionCount; ++i) {
    const auto f = static_cast<LoaderFunction>(i);
    if (name == LoaderFunctionName(f)) return f;
  }
  return std::nullopt;
}

}  // namespace

// Uses the default limits, not the engine's current ones; an unknown name gets the long-running
// limit.
int TimeLimitSeconds(const std::string &function) {
  const LoaderTimeLimits limits;
  const std::optional<LoaderFunction> f = FunctionNamed(function);
  return f ? limits.Of(*f) : limits.longRunning;
}

int LoaderRunner::Load(const LoaderImage &image) {
  copiedSize_ = image.CopiedSize();
  // Halted under debug, as the program's connection leaves the core, so that the reset of the
  // preparation is caught at its vector also right after a reset of the test's own.
  target_.Probe().HaltCore(1, Port());
  return engine_.PrepareLoader(0, true, image.file);
}

RamLayout LoaderRunner::Layout() const {
  const LoaderContext &c = engine_.Context();
  return RamLayout{c.stackSize, c.stackTop, c.bufferAddress, c.bufferSize};
}

std::uint32_t LoaderRunner::BreakPointAddress() const {
  return static_cast<std::uint32_t>(engine_.Context().Address(LoaderFunction::kBreakPoint));
}

// Code starts 4 bytes into RAM, so 1000 copied bytes at base 0x20000000 put the bottom at
// 0x200003EC.
std::uint32_t LoaderRunner::StackBottom() const { return target_.Device().ram_base + 4 + copiedSize_; }

CallResult LoaderRunner::Call(const std::string &function, std::vector<std::uint32_t> args, int limitSeconds) {
  CallResult result;
  const std::optional<LoaderFunction> f = FunctionNamed(function);
  if (!f || args.size() > 4) {
    result.status = status::kLoaderFailed;
    return result;
  }
  const RamLayout layout = Layout();
  const std::uint32_t bottom = StackBottom();
  if (engine_.State().loaded && layout.stackTop > bottom) {
    if ((result.status = Write(bottom, std::vector<std::uint8_t>(layout.stackTop - bottom, kStackPattern))) !=
        status::kOk)
      return result;
  }

  args.resize(4, 0);
  // Saved so that a limit given for one call does not outlast it; a negative limitSeconds keeps
  // the engine's own.
  const LoaderTimeLimits limits = engine_.State().limits;
  if (limitSeconds >= 0) {
    LoaderTimeLimits &in = engine_.State().limits;
    in.init = in.read = in.write = in.sectorErase = in.verify = in.longRunning = limitSeconds;
  }
  result.status = engine_.CallFunction(*f, {args[0], args[1], args[2], args[3]}, &result.r0, &result.r1);
  engine_.State().limits = limits;

  DbgDev &probe = target_.Probe();
  // Taken before the status check, so a call that failed still reports how the core ended.
  result.coreState = engine_.State().lastCoreState;
  if (result.status != status::kOk) return result;
  if ((result.status = probe.ReadCoreRegister(kRegPc, &result.pc, Port())) != status::kOk) return result;
  std::vector<std::uint8_t> stack;
  if ((result.status = Read(bottom, layout.stackTop - bottom, stack)) != status::kOk) return result;
  // The stack grows down, so the first changed byte from the bottom marks the deepest use: 900
  // untouched of 1020 means 120 used.
  std::size_t untouched = 0;
  while (untouched < stack.size() && stack[untouched] == kStackPattern) ++untouched;
  result.stackUsed = static_cast<std::uint32_t>(stack.size() - untouched);
  return result;
}

int LoaderRunner::WriteBuffer(const std::vector<std::uint8_t> &bytes) {
  // Refuses data larger than the planned buffer before anything is written.
  if (bytes.size() > Layout().bufferSize) return status::kBadParameter;
  return Write(Layout().bufferAddress, bytes);
}

int LoaderRunner::Read(std::uint32_t address, std::uint32_t length, std::vector<std::uint8_t> &bytes) {
  bytes.assign(length, 0);
  return target_.Probe().ReadMemory(address, bytes.data(), length, nullptr, Port());
}

int LoaderRunner::Write(std::uint32_t address, const std::vector<std::uint8_t> &bytes) {
  return target_.Probe().WriteMemory(address, bytes.data(), static_cast<std::uint32_t>(bytes.size()), nullptr,
                                     Port());
}

}  // namespace loadertest
