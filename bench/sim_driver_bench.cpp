// Command round trips through the simulated driver library in the fast profile, loaded and driven
// as the program does it.
#include <benchmark/benchmark.h>

#include "common/hw_constants.h"
#include "common/status_code.h"
#include "probe/dbg_dev.h"
#include "probe/probe_commands.h"

namespace {

// Times single commands sent through DbgDev to the simulated driver: a short debug read and a 1
// KiB memory read. Link opens probe 0 and sends one setup command; ok stays false if either fails,
// and the benchmark then stops before its loop. Each benchmark keeps a static Link, so opening
// happens once, outside the timing, even when the library calls the function several times.
struct Link {
  Link() : dev(0, log) {
    if (dev.OpenProbe(DRAVIL_SIM_DRIVER_DIR, 0) != status::kOk) return;
    std::uint8_t answer[2] = {};
    vortin::CommandBlock enter = probe_commands::Make({0xF2, 0x30, 0xA3}, 1, answer, 2);
    ok = dev.SendCommand(&enter, answer) == status::kOk;
  }
  // Declared before dev because members are built in this order and dev's constructor is given
  // log.
  cErrLog log;
  DbgDev dev;
  bool ok = false;
};

void ReadDebugRegister(benchmark::State &state) {
  static Link link;
  if (!link.ok) {
    state.SkipWithError("no simulated probe");
    return;
  }
  std::uint8_t answer[8];
  for (auto _ : state) {
    vortin::CommandBlock block = probe_commands::Make({0xF2, 0x36, 0x00, 0x20, 0x04, 0xE0, 0x00}, 1, answer, 8);
    if (link.dev.SendCommand(&block, answer) != status::kOk) state.SkipWithError("command failed");
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(ReadDebugRegister)->UseRealTime();

void ReadMemory1K(benchmark::State &state) {
  static Link link;
  if (!link.ok) {
    state.SkipWithError("no simulated probe");
    return;
  }
  std::uint8_t data[1024];
  for (auto _ : state) {
    vortin::CommandBlock block =
        probe_commands::Make({0xF2, 0x07, 0x00, 0x00, 0x00, 0x20, 0x00, 0x04, 0x00}, 1, data, sizeof data);
    if (link.dev.SendCommand(&block, nullptr) != status::kOk) state.SkipWithError("command failed");
  }
  state.SetBytesProcessed(state.iterations() * sizeof data);
}
BENCHMARK(ReadMemory1K)->UseRealTime();

}  // namespace
