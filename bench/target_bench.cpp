// The target-access object against the simulated driver library in the fast profile: a whole
// connection, chunked reads of flash, and single words with their port-settling read.
#include <benchmark/benchmark.h>

#include <vector>

#include "common/silent_user_interface.h"
#include "common/status_code.h"
#include "target/vortin_dbg.h"

namespace {

// Progress goes nowhere: only the transfer is measured.
using QuietInterface = SilentUserInterface;

// The connection shared by all passes of one read benchmark, which holds it as a static object so
// that connecting stays out of the timing. ui and log come before dbg because its constructor
// takes both. If Connect fails, ok stays false and the benchmark skips its loop.
struct Target {
  Target() : dbg(ui, DRAVIL_SIM_DRIVER_DIR, log) {
    // Set ahead of Connect so that the setting is in place when the connection is made.
    dbg.Settings().hot_plug = 1;
    ok = dbg.Connect(DRAVIL_SIM_DRIVER_DIR) == status::kOk;
  }
  QuietInterface ui;
  cErrLog log;
  VortinDBG dbg;
  bool ok = false;
};

void ConnectAndClose(benchmark::State &state) {
  QuietInterface ui;
  cErrLog log;
  VortinDBG dbg(ui, DRAVIL_SIM_DRIVER_DIR, log);
  // The benchmark runs once with reset_mode 0 and once with 1, from the two Arg values below.
  dbg.Settings().reset_mode = static_cast<int>(state.range(0));
  for (auto _ : state) {
    if (dbg.Connect(DRAVIL_SIM_DRIVER_DIR) != status::kOk) state.SkipWithError("no connection");
    // Closing is part of the timed pass, and lets the next Connect start from a closed connection.
    dbg.CloseConnection(0);
  }
}
BENCHMARK(ConnectAndClose)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void ReadFlashWithProgress(benchmark::State &state) {
  static Target target;
  if (!target.ok) {
    state.SkipWithError("no simulated target");
    return;
  }
  // Allocated once, outside the loop, at 65536 or 1048576 bytes.
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    if (target.dbg.ReadMemoryWithProgress(0x08000000, static_cast<std::uint32_t>(buffer.size()), buffer.data(),
                                          nullptr, nullptr, true, false) != status::kOk) {
      state.SkipWithError("read failed");
    }
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(ReadFlashWithProgress)->Arg(64 * 1024)->Arg(1024 * 1024)->UseRealTime();

void ReadTargetWord(benchmark::State &state) {
  static Target target;
  if (!target.ok) {
    state.SkipWithError("no simulated target");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(target.dbg.ReadTargetWord(0x40023C14));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(ReadTargetWord)->UseRealTime();

}  // namespace
