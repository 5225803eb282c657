// The flash loaders on the simulated boards with the realistic timing profile, run by hand (each
// run takes minutes):
//   loader_flash_bench limits   every function of every loader against the engine's time limit: a
//                               Write of one full RAM buffer, a SectorErase of the largest sector
//   loader_flash_bench program  erasing and programming 1 Mbyte of the default device (0x413),
//                               beside the time the profile's own figures allow for that work
//   loader_flash_bench external programming 1 Mbyte of the serial NOR on the external bus through
//                               its loader, beside what the profile allows
//   loader_flash_bench          all three
// Each board runs in a process of its own, since the simulator reads its configuration once.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "common/hw_xmem.h"
#include "common/status_code.h"
#include "probe/dbg_dev.h"
#include "sim/control/timing_profile.h"
#include "tests/sim/loader/loader_board.h"

namespace {

using namespace loadertest;
using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kFlash = 0x08000000;
constexpr std::uint32_t kVoltageRange = 2;  // the boards run at 3.3 V
constexpr const char *kRealistic = "timing=realistic";

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

struct LoaderCase {
  const char *name;
  const char *boardKeys;
  const char *loader;
  std::uint16_t device;
  bool twoBanks;  // else EraseBank2 must refuse at once
};

// One per built loader file, on a board in the organisation the file serves.
const LoaderCase kLoaders[] = {
    {"0x413", "device=0x413\npreset=blank", "0x413.qxldr", 0x413, false},
    {"0x419 2 MB, two banks", "device=0x419\npreset=blank\nsysword.0x1FFF7BF0=0xFFFFFFFF", "0x419.qxldr", 0x419, true},
    {"0x419 1 MB, two banks", "device=0x419\nflash_kb=1024\npreset=blank\nsysword.0x1FFFC008=0x4FFF",
     "0x419_DB1M_On.qxldr", 0x419, true},
    {"0x451 one bank", "device=0x451\npreset=blank", "0x451.qxldr", 0x451, false},
    {"0x451 two banks", "device=0x451\npreset=blank\nsysword.0x1FFF0008=0xDFFF", "0x451_DB_On.qxldr", 0x451, true},
    {"0x415", "device=0x415\npreset=blank", "0x415.qxldr", 0x415, true},
    {"0x470 two banks", "device=0x470\npreset=blank", "0x470.qxldr", 0x470, true},
    {"0x470 one bank", "device=0x470\npreset=blank\nsysword.0x40022020=0x3FAFF8AA", "0x470.qxldr", 0x470, false},
    {"0x460", "device=0x460\npreset=blank", "0x460.qxldr", 0x460, false},
    {"0x495", "device=0x495\npreset=blank", "0x495.qxldr", 0x495, false},
    {"0x436", "device=0x436\npreset=blank", "0x436.qxldr", 0x436, true},
    {"0x417", "device=0x417\npreset=blank", "0x417.qxldr", 0x417, false},
    {"0x410", "device=0x410\npreset=blank", "0x410.qxldr", 0x410, false},
    {"0x422", "device=0x422\npreset=blank", "0x422.qxldr", 0x422, false},
    {"0x430", "device=0x430\npreset=blank", "0x430.qxldr", 0x430, true},
    {"0x440", "device=0x440\npreset=blank", "0x440.qxldr", 0x440, false},
    {"0x9A8", "device=0x9A8\npreset=blank", "0x9A8.qxldr", 0x9A8, false},
    {"0x450", "device=0x450\npreset=blank", "0x450.qxldr", 0x450, true},
};

// Runs body in a child process and waits for it; false when the child failed.
template <typename Body>
bool InChild(Body body) {
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    const bool ok = body();
    std::fflush(stdout);
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The R0 a call must leave: 1 for the engine's success rule, 0 from a Verify that finds no
// difference; CheckSum has none.
std::optional<std::uint32_t> Success(const std::string &function) {
  if (function == "CheckSum") return std::nullopt;
  return function == "Verify" ? 0u : 1u;
}

// One timed call with the engine's limit of the function; prints its line.
bool TimedCall(LoaderRunner &runner, const std::string &function, std::vector<std::uint32_t> args,
               const std::string &what, std::optional<std::uint32_t> success) {
  const int limit = TimeLimitSeconds(function);
  const Clock::time_point start = Clock::now();
  const CallResult r = runner.Call(function, std::move(args));
  const double seconds = SecondsSince(start);
  const bool ok = r.status == status::kOk && r.coreState == kCoreHalted && (!success || r.r0 == *success);
  const char *verdict = "ok";
  if (!ok) {
    verdict = r.status == status::kLoaderTimeout ? "TIMEOUT" : r.status != status::kOk ? "NO RETURN" : "FAILED";
  } else if (seconds >= limit) {
    verdict = "OVER";
  }
  std::printf("  %-12s %-28s %9.3f s  limit %3d s  %5.1f %%  R0=%u  %s\n", function.c_str(), what.c_str(), seconds,
              limit, 100.0 * seconds / limit, r.r0, verdict);
  return ok && seconds < limit;
}

bool MeasureLimits(const LoaderCase &c) {
  LoaderBoard board(c.boardKeys, kRealistic);
  if (const ::testing::AssertionResult started = board.Start(c.loader, c.device); !started) {
    std::printf("%s: %s\n", c.name, started.message());
    return false;
  }
  LoaderRunner &runner = board.Runner();
  const LoaderImage &image = board.Image();
  const RamLayout &layout = runner.Layout();
  std::printf("%s (%s, buffer %u bytes)\n", c.name, c.loader, layout.bufferSize);

  // The first of the largest sectors; a full buffer written there stays within the flash.
  std::uint32_t at = image.storage.start_address, largest = 0, largestAt = at;
  for (const StorageSectorRun &run : image.storage.sectors) {
    for (std::uint32_t k = 0; k < run.count; ++k, at += run.size) {
      if (run.size > largest) {
        largest = run.size;
        largestAt = at;
      }
    }
  }
  const std::uint32_t words = layout.bufferSize / 4;
  const std::vector<std::uint8_t> data = Pattern(layout.bufferSize, 7);
  char text[64];
  bool ok = TimedCall(runner, "Init", {1}, "mode 1", Success("Init"));
  for (const char *erase : {"MassErase", "EraseBank1", "EraseBank2"}) {
    if (!image.Function(erase)) continue;
    ok &= runner.Call("Init", {1}).r0 == 1;
    const bool refused = std::string(erase) == "EraseBank2" && !c.twoBanks;
    ok &= TimedCall(runner, erase, {kVoltageRange}, refused ? "one bank: refused" : "", refused ? 0u : 1u);
  }
  ok &= runner.Call("Init", {1}).r0 == 1;
  std::snprintf(text, sizeof text, "%u KB at 0x%08X", largest / 1024, largestAt);
  ok &= TimedCall(runner, "SectorErase", {largestAt, largestAt, kVoltageRange}, text, Success("SectorErase"));
  ok &= runner.WriteBuffer(data) == status::kOk && runner.Call("Init", {1}).r0 == 1;
  std::snprintf(text, sizeof text, "%u bytes at 0x%08X", layout.bufferSize, largestAt);
  ok &= TimedCall(runner, "Write", {largestAt, layout.bufferSize, layout.bufferAddress, kVoltageRange}, text,
                  Success("Write"));
  ok &= TimedCall(runner, "Verify", {largestAt, layout.bufferAddress, words, 0}, text, Success("Verify"));
  std::snprintf(text, sizeof text, "%u KB from 0x%08X", image.storage.device_size / 1024, kFlash);
  ok &= TimedCall(runner, "CheckSum", {kFlash, image.storage.device_size}, text, Success("CheckSum"));
  return ok;
}

// What the profile's own figures allow for moving length bytes into target RAM: per 32-bit memory
// command its USB round trip and wire time, and the transfer status read after it.
double WireSeconds(const sim::TimingProfile &profile, std::uint32_t address, std::uint32_t length) {
  std::vector<MemoryTransfer> plan;
  PlanMemoryTransfers(address, length, plan);
  std::uint64_t ns = 0;
  for (const MemoryTransfer &t : plan) {
    ns += sim::UsbRoundTripNs(profile, t.length) +
          sim::WireTimeNs(profile, false, sim::kDefaultSwdDivider, 2 + t.length / 4) +
          sim::UsbRoundTripNs(profile, 12);
  }
  return static_cast<double>(ns) / 1e9;
}

// The same for data moved one RAM buffer at a time.
double BufferedWireSeconds(const sim::TimingProfile &profile, const RamLayout &layout, std::uint32_t length) {
  double seconds = 0;
  for (std::uint32_t offset = 0; offset < length; offset += layout.bufferSize)
    seconds += WireSeconds(profile, layout.bufferAddress, std::min(layout.bufferSize, length - offset));
  return seconds;
}

// Moves data into the RAM buffer piece by piece and has the loader's Write put each piece at base
// onwards; the time spent moving is added to wireSeconds.
bool WriteThroughBuffer(LoaderRunner &runner, std::uint32_t base, const std::vector<std::uint8_t> &data,
                        std::uint32_t lastArgument, double &wireSeconds) {
  const RamLayout &layout = runner.Layout();
  const std::uint32_t length = static_cast<std::uint32_t>(data.size());
  bool ok = true;
  for (std::uint32_t offset = 0; ok && offset < length; offset += layout.bufferSize) {
    const std::uint32_t n = std::min(layout.bufferSize, length - offset);
    const Clock::time_point moveStart = Clock::now();
    ok &= runner.WriteBuffer({data.begin() + offset, data.begin() + offset + n}) == status::kOk;
    wireSeconds += SecondsSince(moveStart);
    ok &= runner.Call("Write", {base + offset, n, layout.bufferAddress, lastArgument}).r0 == 1;
  }
  return ok;
}

// The table of one programming run: erase, moving and programming, measured against what the
// profile allows.
void PrintPhases(const char *eraseLabel, const char *programLabel, double eraseSeconds, double wireSeconds,
                 double totalSeconds, double eraseAllowed, double wireAllowed, double programAllowed) {
  const double allowed = eraseAllowed + wireAllowed + programAllowed;
  std::printf("  %-34s %9s %9s\n", "", "measured", "allowed");
  std::printf("  %-34s %8.3fs %8.3fs\n", eraseLabel, eraseSeconds, eraseAllowed);
  std::printf("  %-34s %8.3fs %8.3fs\n", "buffers into RAM over the probe", wireSeconds, wireAllowed);
  std::printf("  %-34s %8.3fs %8.3fs\n", programLabel, totalSeconds - eraseSeconds - wireSeconds, programAllowed);
  std::printf("  %-34s %8.3fs %8.3fs  (%.0f %%)\n", "total", totalSeconds, allowed, 100.0 * totalSeconds / allowed);
}

bool MeasureProgramming() {
  constexpr std::uint32_t kLength = 1024 * 1024;
  const LoaderCase &c = kLoaders[0];
  LoaderBoard board(c.boardKeys, kRealistic);
  if (const ::testing::AssertionResult started = board.Start(c.loader, c.device); !started) {
    std::printf("%s: %s\n", c.name, started.message());
    return false;
  }
  LoaderRunner &runner = board.Runner();
  const RamLayout &layout = runner.Layout();
  const std::vector<std::uint8_t> data = Pattern(kLength, 11);

  const Clock::time_point start = Clock::now();
  bool ok = runner.Call("Init", {1}).r0 == 1 && runner.Call("MassErase", {kVoltageRange}).r0 == 1;
  const double eraseSeconds = SecondsSince(start);
  ok &= runner.Call("Init", {1}).r0 == 1;
  double wireSeconds = 0;
  ok = ok && WriteThroughBuffer(runner, kFlash, data, kVoltageRange, wireSeconds);
  const double totalSeconds = SecondsSince(start);
  std::vector<std::uint8_t> back;
  ok &= runner.Read(kFlash, kLength, back) == status::kOk && back == data;

  sim::TimingProfile profile;
  profile.kind = sim::TimingKind::kRealistic;
  const double erase = sim::OperationMs(profile, "mass_erase") / 1e3;
  const double program = sim::OperationMs(profile, "word_program") / 1e3 * (kLength / 4);
  const double wire = BufferedWireSeconds(profile, layout, kLength);
  std::printf("1 MB on %s through %s, buffer %u bytes, %s\n", c.name, c.loader, layout.bufferSize,
              ok ? "read back equal" : "FAILED");
  PrintPhases("mass erase (Init + MassErase)", "programming (Init + Write calls)", eraseSeconds, wireSeconds,
              totalSeconds, erase, wire, program);
  return ok;
}

// 1 Mbyte into the serial NOR through its external loader: the sectors erased, then the buffers
// moved and written.
bool MeasureExternal() {
  constexpr std::uint32_t kLength = 1024 * 1024;
  constexpr std::uint32_t kStart = HW_XMEM_SERIAL_NOR_WINDOW;
  LoaderBoard board("device=0x413\npreset=blank", kRealistic);
  const std::filesystem::path file = ExternalLoaderFile("SimBoard_SerialNOR.qxldr");
  if (const ::testing::AssertionResult started = board.StartFile(file, 0x413); !started) {
    std::printf("serial NOR: %s\n", started.message());
    return false;
  }
  LoaderRunner &runner = board.Runner();
  const RamLayout &layout = runner.Layout();
  const std::vector<std::uint8_t> data = Pattern(kLength, 12);

  const Clock::time_point start = Clock::now();
  // Sixteen sectors a call, well inside the engine's time limit of one SectorErase.
  constexpr std::uint32_t kEraseStep = 16 * HW_XMEM_SERIAL_NOR_SECTOR;
  bool ok = runner.Call("Init", {1}).r0 == 1;
  for (std::uint32_t offset = 0; ok && offset < kLength; offset += kEraseStep) {
    ok &= runner.Call("SectorErase", {kStart + offset, kStart + offset + kEraseStep - 1}).r0 == 1;
  }
  const double eraseSeconds = SecondsSince(start);
  double wireSeconds = 0;
  ok = ok && WriteThroughBuffer(runner, kStart, data, 0, wireSeconds);
  const double totalSeconds = SecondsSince(start);
  std::vector<std::uint8_t> back;
  ok &= runner.Read(kStart, kLength, back) == status::kOk && back == data;

  sim::TimingProfile profile;
  profile.kind = sim::TimingKind::kRealistic;
  const double erase = sim::OperationMs(profile, "ext_sector_erase") / 1e3 * (kLength / HW_XMEM_SERIAL_NOR_SECTOR);
  const double program = sim::OperationMs(profile, "ext_page_program") / 1e3 * (kLength / HW_XMEM_DATA_SIZE);
  const double wire = BufferedWireSeconds(profile, layout, kLength);
  std::printf("1 MB into the serial NOR through %s, buffer %u bytes, %s\n", file.filename().c_str(),
              layout.bufferSize, ok ? "read back equal" : "FAILED");
  PrintPhases("sector erase (Init + SectorErase)", "programming (Write calls)", eraseSeconds, wireSeconds,
              totalSeconds, erase, wire, program);
  return ok;
}

}  // namespace

int main(int argc, char **argv) {
  const std::string what = argc > 1 ? argv[1] : "all";
  if (what != "all" && what != "limits" && what != "program" && what != "external") {
    std::fprintf(stderr, "usage: %s [limits|program|external|all]\n", argv[0]);
    return 2;
  }
  bool ok = true;
  if (what == "all" || what == "program") ok &= InChild(MeasureProgramming);
  if (what == "all" || what == "external") ok &= InChild(MeasureExternal);
  if (what == "all" || what == "limits") {
    for (const LoaderCase &c : kLoaders) ok &= InChild([&c] { return MeasureLimits(c); });
  }
  return ok ? 0 : 1;
}
