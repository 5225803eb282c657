// How fast the simulated core runs code from RAM, on its own and on a board's run thread, and what
// a debug access to a running board costs.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "common/hw_constants.h"
#include "common/little_endian.h"
#include "sim/board/board.h"
#include "sim/board/bus.h"
#include "sim/board/core.h"

namespace {

constexpr std::uint32_t kRam = 0x20000000;
constexpr std::uint32_t kCode = kRam + 0x1000;
constexpr std::uint32_t kDebugOn = HW_DHCSR_KEY | HW_DHCSR_C_DEBUGEN;
// loop: subs r0, #1; bne loop; bkpt: two instructions per round.
const std::vector<std::uint8_t> kCountdown = {0x01, 0x38, 0xFD, 0xD1, 0x00, 0xBE};
// loop: adds r0, #1; b loop.
const std::vector<std::uint8_t> kForever = {0x01, 0x30, 0xFD, 0xE7};
constexpr std::uint32_t kRounds = 50'000'000;

class BenchHost : public sim::CoreHost {
 public:
  std::uint64_t NowNs() const override {
    return static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  }
  std::uint32_t CoreClockHz() const override { return 25'000'000; }
  void SystemResetRequested(int) override {}
  void CoreResetRequested(int) override {}
};

// The core alone, its slices run on the benchmark's thread: the emulator's own speed with the
// core's hooks in place.
void BM_CoreCountdownFromRam(benchmark::State &state) {
  std::vector<std::uint8_t> ram(0x10000, 0);
  sim::Bus bus;
  bus.AddMemory("sram", kRam, ram.size(), sim::RegionKind::kRam, ram.data());
  BenchHost host;
  sim::Core core(0, sim::CoreType::kM4, bus, host);
  core.PrivateBus().AddReadZero("ppb", 0xE0000000, 0x100000);
  std::string error;
  if (!core.Open(error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  core.EnterReset(sim::ResetKind::kPowerOn);
  core.WriteDhcsr(kDebugOn | HW_DHCSR_C_HALT, sim::Initiator::kDebug);
  core.LeaveReset(kRam, {});
  for (std::size_t i = 0; i < kCountdown.size(); ++i) bus.Write(kCode + i, 1, kCountdown[i]);
  core.InvalidateCode(kCode, kCode + 0x100);
  std::uint64_t instructions = 0;
  for (auto _ : state) {
    core.WriteRegister(0, kRounds);
    core.WriteRegister(15, kCode);
    core.WriteRegister(16, 0x01000000);
    core.WriteDhcsr(kDebugOn, sim::Initiator::kDebug);
    core.PrepareSlice();
    core.RunSlice();
    if (core.State() != sim::CoreState::kHalted) {
      state.SkipWithError("the countdown did not end at its breakpoint");
      return;
    }
    instructions += 2ull * kRounds;
  }
  state.counters["instructions/s"] = benchmark::Counter(static_cast<double>(instructions), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CoreCountdownFromRam)->Unit(benchmark::kMillisecond)->UseRealTime();

struct BoardUnderTest {
  BoardUnderTest() : board(Options()) {}
  static sim::BoardOptions Options() {
    sim::BoardOptions options;
    options.preset = "blank";
    return options;
  }
  bool Write32(std::uint32_t address, std::uint32_t value) {
    std::uint8_t bytes[4];
    StoreLe32(bytes, value);
    std::uint32_t failedAt = 0;
    return board.WriteMemory(0, address, 4, bytes, 4, failedAt) == sim::DebugResult::kOk;
  }
  std::uint32_t Read32(std::uint32_t address) {
    std::uint8_t bytes[4] = {};
    std::uint32_t failedAt = 0;
    board.ReadMemory(0, address, 4, bytes, 4, failedAt);
    return LoadLe32(bytes);
  }
  // Connected, out of the power-on reset, halted, with the program loaded.
  bool Prepare(const std::vector<std::uint8_t> &program) {
    if (board.EnterDebug(false, 4000) != sim::DebugResult::kOk) return false;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!(Read32(HW_DHCSR) & HW_DHCSR_S_HALT)) {
      if (!Write32(HW_DHCSR, kDebugOn | HW_DHCSR_C_HALT) && std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    std::uint32_t failedAt = 0;
    return board.WriteMemory(0, kCode, 1, program.data(), static_cast<std::uint32_t>(program.size()), failedAt) ==
           sim::DebugResult::kOk;
  }
  void Go(std::uint32_t r0) {
    board.WriteCoreRegister(0, 0, r0);
    board.WriteCoreRegister(0, 15, kCode);
    board.WriteCoreRegister(0, 16, 0x01000000);
    Write32(HW_DHCSR, kDebugOn);
  }
  sim::Board board;
};

// The same countdown on a board: the run thread executes it while the benchmark polls for the
// breakpoint every millisecond, as a probe polling for a loader's return would.
void BM_BoardCountdownFromRam(benchmark::State &state) {
  BoardUnderTest rig;
  if (!rig.Prepare(kCountdown)) {
    state.SkipWithError("the board did not come up halted");
    return;
  }
  std::uint64_t instructions = 0;
  for (auto _ : state) {
    rig.Go(kRounds);
    while (!(rig.Read32(HW_DHCSR) & HW_DHCSR_S_HALT)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    instructions += 2ull * kRounds;
  }
  state.counters["instructions/s"] = benchmark::Counter(static_cast<double>(instructions), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BoardCountdownFromRam)->Unit(benchmark::kMillisecond)->UseRealTime();

// One 4-byte debug read from a board whose core runs: the pause, the access and the resume.
void BM_DebugReadWhileRunning(benchmark::State &state) {
  BoardUnderTest rig;
  if (!rig.Prepare(kForever)) {
    state.SkipWithError("the board did not come up halted");
    return;
  }
  rig.Go(0);
  for (auto _ : state) benchmark::DoNotOptimize(rig.Read32(kRam));
}
BENCHMARK(BM_DebugReadWhileRunning)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
