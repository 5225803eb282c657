// Erasing and writing the default device's flash (0x413) through the program's own erase and flash
// writer, connected as the program connects, in the realistic timing profile. Run by hand; a run
// takes about two minutes:
//   ChipErase       the whole chip, as the chip erase command does it
//   WholeSectors    64 Kbytes from the flash's start: four 16-Kbyte sectors erased and written
//   PartialSectors  the same 64 Kbytes 16 bytes further on: the first and last sectors it touches
//                   are read, merged, erased and written whole
//   ProgramAndVerify1MB  a 1-Mbyte HEX file programmed on the erased chip as the Program command
//                   does it, verified chunk by chunk with the loader's Verify
// Beside each time, what the profile's own figures allow for that work (counters in seconds):
// erase_s for the erases, program_s for the words programmed, usb_s for the bytes moved over USB
// and the wire, floor_s their sum, and over_floor the measured time divided by floor_s. The rest
// of the measured time is the loader calls and the probe traffic around them. ProgramAndVerify1MB
// also counts the probe command blocks the run sent: blocks_per_kb over all, and by command.
// The driver library is found beside the build's programs; under the address sanitizer, whose
// dlopen does not see the program's run path, run with LD_LIBRARY_PATH=<build>/bin.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/silent_user_interface.h"
#include "common/status_code.h"
#include "files/record_writer.h"
#include "flash/erase_flash.h"
#include "flash/flash_write_plan.h"
#include "flash/program_file.h"
#include "flash/program_plan.h"
#include "loader/sector_map.h"
#include "probe/clock_tables.h"
#include "probe/dbg_dev.h"
#include "session/app_context.h"
#include "sim/board/flash_model.h"
#include "sim/control/timing_profile.h"
#include "tests/sim/driver/sim_link.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_pattern.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kFlash = 0x08000000;
constexpr std::uint32_t kLength = 64 * 1024;
constexpr std::uint32_t kFirmwareLength = 1024 * 1024;

// Shows nothing, but keeps the last error line for the benchmark that fails.
class QuietInterface : public SilentUserInterface {
 public:
  std::string lastError;

 protected:
  void PresentLine(std::string_view text, int kind, bool) override {
    if (kind == log_kind::kError) lastError = text;
  }
};

// One connected run of the program's core on the default board. The simulator reads its
// configuration once per process, so every benchmark here shares this one board.
struct Session {
  Session() {
    connected = context.Connection().Connect();
    // A quiet connection that finds no probe logs nothing.
    if (!connected) {
      failure = "no connection to the simulated board: " + (ui.lastError.empty() ? "no probe" : ui.lastError);
    }
  }

  simtest::SimConfigFile config{
      "[Simulator]\nstrict=1\ntiming=realistic\n[Board1]\ndevice=0x413\npreset=blank\n"
      "[Probe1]\nserial=SIMPROBE01\nfirmware=V2J40S7\nboard=Board1\n"};
  TempFolder settings;
  QuietInterface ui;
  cErrLog log;
  AppContext context{ui, AppPaths{DRAVIL_SIM_DRIVER_DIR, settings.Path()}, log};
  bool connected = false;
  std::string failure;
};

Session *Connected(benchmark::State &state) {
  static Session session;
  if (!session.connected) {
    state.SkipWithError(session.failure.c_str());
    return nullptr;
  }
  return &session;
}

sim::TimingProfile Realistic() {
  sim::TimingProfile profile;
  profile.kind = sim::TimingKind::kRealistic;
  return profile;
}

// What the profile allows for some work, in nanoseconds.
struct Floor {
  std::uint64_t eraseNs = 0;
  std::uint64_t programNs = 0;
  std::uint64_t usbNs = 0;
  std::uint64_t TotalNs() const { return eraseNs + programNs + usbNs; }
};

// Moving length bytes at address in the probe's memory commands: each command's USB round trip and
// wire time (a read's last word comes through the read buffer), and the transfer status read after
// it.
std::uint64_t MoveNs(const sim::TimingProfile &profile, std::uint16_t divider, std::uint32_t address,
                     std::uint32_t length, bool read) {
  std::vector<MemoryTransfer> plan;
  PlanMemoryTransfers(address, length, plan);
  std::uint64_t ns = 0;
  for (const MemoryTransfer &t : plan) {
    const std::uint64_t units = t.wide ? t.length / 4u : t.length;
    ns += sim::UsbRoundTripNs(profile, t.length) +
          sim::WireTimeNs(profile, false, divider, 2 + units + (read ? 1 : 0)) + sim::UsbRoundTripNs(profile, 12);
  }
  return ns;
}

// The same a buffer-full at a time, as the loader engine moves them: writes into the loader's RAM
// buffer, reads through it when the loader has a Read, else straight from the flash.
std::uint64_t BufferedMoveNs(const sim::TimingProfile &profile, std::uint16_t divider, const LoaderContext &loader,
                             std::uint32_t address, std::uint32_t length, bool read) {
  const bool fromBuffer = !read || loader.Has(LoaderFunction::kRead);
  std::uint64_t ns = 0;
  for (std::uint32_t offset = 0; offset < length; offset += loader.bufferSize) {
    const std::uint32_t n = std::min(loader.bufferSize, length - offset);
    ns += MoveNs(profile, divider, fromBuffer ? loader.bufferAddress : address + offset, n, read);
  }
  return ns;
}

// The work the flash writer's plan does for the range: each sector it touches erased and written
// whole, a sector it only partly covers read first. The 0x413 loader programs 32-bit words.
Floor WriteFloor(AppContext &context, std::uint32_t address, std::uint32_t length) {
  const sim::TimingProfile profile = Realistic();
  const sim::FlashDurations durations = sim::FlashDurationsOf(profile);
  const std::uint16_t divider = SwdDivider(context.Target().Settings().swd_clock_index);
  const DeviceParameters &device = context.Target().Device();
  const LoaderContext &loader = context.Loader().Context();
  Floor floor;
  for (const FlashWriteStep &step : PlanFlashWrite(address, length, device, loader.storage, device.dual_bank_mode)) {
    const bool rewrite = step.kind == FlashStepKind::kRewrite;
    const std::uint32_t written = rewrite ? step.unit.size : step.length;
    floor.eraseNs += sim::SectorEraseNs(durations, step.unit.size);
    floor.programNs += std::uint64_t{written / 4} * durations.programNs;
    if (rewrite) floor.usbNs += BufferedMoveNs(profile, divider, loader, step.unit.start, step.unit.size, true);
    floor.usbNs += BufferedMoveNs(profile, divider, loader, step.unit.start, written, false);
  }
  return floor;
}

void Report(benchmark::State &state, const Floor &floor, double measuredSeconds) {
  const double floorSeconds = static_cast<double>(floor.TotalNs()) / 1e9;
  state.counters["erase_s"] = static_cast<double>(floor.eraseNs) / 1e9;
  state.counters["program_s"] = static_cast<double>(floor.programNs) / 1e9;
  state.counters["usb_s"] = static_cast<double>(floor.usbNs) / 1e9;
  state.counters["floor_s"] = floorSeconds;
  if (state.iterations() > 0) {
    state.counters["over_floor"] = measuredSeconds / static_cast<double>(state.iterations()) / floorSeconds;
  }
}

double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

void ChipErase(benchmark::State &state) {
  Session *session = Connected(state);
  if (!session) return;
  AppContext &context = session->context;
  double measured = 0;
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    const int erased =
        EraseFlash(erase_kind::kChip, context.Loader(), context.Target().Device(), context.Target().LoaderFile());
    const double seconds = SecondsSince(start);
    state.SetIterationTime(seconds);
    measured += seconds;
    if (erased != 1) {
      state.SkipWithError("the chip erase failed");
      return;
    }
  }
  // The 0x413 loader erases the chip with its MassErase: one mass erase, and no data moved.
  if (!context.Loader().Context().Has(LoaderFunction::kMassErase)) {
    state.SkipWithError("the loader has no MassErase: the floor below does not apply");
    return;
  }
  Floor floor;
  floor.eraseNs = sim::OperationNs(Realistic(), "mass_erase");
  Report(state, floor, measured);
}
BENCHMARK(ChipErase)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// 64 Kbytes written at address through the flash loader the caller prepares, then read back.
void WriteRange(benchmark::State &state, std::uint32_t address) {
  Session *session = Connected(state);
  if (!session) return;
  AppContext &context = session->context;
  const std::vector<std::uint8_t> data = TestPattern(kLength, address);
  double measured = 0;
  for (auto _ : state) {
    if (context.Loader().PrepareLoader(kFlash, true, context.Target().LoaderFile()) != 0) {
      state.SkipWithError("the flash loader did not load");
      return;
    }
    std::uint32_t fail = 0, done = 0;
    const Clock::time_point start = Clock::now();
    const bool written = context.Writer().WriteFlashRange(address, kLength, data.data(), false, &fail, &done, true,
                                                          context.Target().LoaderFile());
    const double seconds = SecondsSince(start);
    state.SetIterationTime(seconds);
    measured += seconds;
    std::vector<std::uint8_t> back(kLength);
    if (!written || done != kLength ||
        context.Target().ReadMemoryWithProgress(address, kLength, back.data(), nullptr, nullptr, false, false) !=
            status::kOk ||
        back != data) {
      state.SkipWithError("the write failed or reads back other bytes");
      return;
    }
  }
  Report(state, WriteFloor(context, address, kLength), measured);
}

void WholeSectors(benchmark::State &state) { WriteRange(state, kFlash); }
BENCHMARK(WholeSectors)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

void PartialSectors(benchmark::State &state) { WriteRange(state, kFlash + 16); }
BENCHMARK(PartialSectors)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// Command blocks the simulated probes have executed so far, by command name over all probes.
std::map<std::string, std::uint64_t> CommandCounts() {
  const std::string text = simtest::CallSimulator(simtest::DriverFolder(), "VortinSim_Query", "counters");
  // "OK", then one line per probe and command: "<probe> <command name> <count>".
  std::map<std::string, std::uint64_t> counts;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t first = line.find(' '), last = line.rfind(' ');
    if (line == "OK" || first == std::string::npos || first == last) continue;
    counts[line.substr(first + 1, last - first - 1)] += std::strtoull(line.c_str() + last + 1, nullptr, 10);
  }
  return counts;
}

// A command name as a counter name: "read memory, 32-bit" becomes "read_memory_32-bit".
std::string CounterName(const std::string &command) {
  std::string name;
  for (const char c : command) {
    if (c == ',') continue;
    name += c == ' ' ? '_' : c;
  }
  return name;
}

// The work of programming length bytes from the flash's start, planned as the file programmer plans
// it: the sectors each chunk erases, every 32-bit word (the 0x413 unit), and each chunk moved into
// the loader's RAM buffer. The loader's Verify compares on the chip and sends nothing back.
Floor ProgramFloor(AppContext &context, std::uint32_t length) {
  const sim::TimingProfile profile = Realistic();
  const sim::FlashDurations durations = sim::FlashDurationsOf(profile);
  const std::uint16_t divider = SwdDivider(context.Target().Settings().swd_clock_index);
  const LoaderContext &loader = context.Loader().Context();
  // 0x413 has one bank, numbered as its sector table is.
  SectorNumbering numbering{loader.storage, false, false};
  std::int64_t lastErased = -1;
  Floor floor;
  for (const ProgramChunk &c : PlanProgramChunks(kFlash, length, loader.bufferSize, 4, numbering, lastErased)) {
    for (std::uint32_t s = c.firstSector; c.erases && s <= c.lastSector; ++s) {
      floor.eraseNs += sim::SectorEraseNs(durations, SectorSizeOf(s, numbering.info));
    }
    floor.programNs += std::uint64_t{c.padded / 4} * durations.programNs;
    floor.usbNs += MoveNs(profile, divider, loader.bufferAddress, c.padded, false);
  }
  return floor;
}

void ProgramAndVerify1MB(benchmark::State &state) {
  Session *session = Connected(state);
  if (!session) return;
  AppContext &context = session->context;
  TempFolder folder;
  const std::filesystem::path path = folder / "firmware.hex";
  const _DataSegment segment{kFlash, kFirmwareLength, TestPattern(kFirmwareLength, kFlash)};
  if (WriteRecordFile(path, &segment, 1) != 1 || !context.LoadedFile().Open(path)) {
    state.SkipWithError("the firmware file could not be written or opened");
    return;
  }
  ProgramRequest request;
  request.verify = true;
  request.verifyWhileProgramming = true;
  double measured = 0;
  std::map<std::string, std::uint64_t> blocks;
  for (auto _ : state) {
    if (EraseFlash(erase_kind::kChip, context.Loader(), context.Target().Device(), context.Target().LoaderFile()) !=
        1) {
      state.SkipWithError("the chip erase before the run failed");
      return;
    }
    session->ui.lastError.clear();
    const std::map<std::string, std::uint64_t> before = CommandCounts();
    const Clock::time_point start = Clock::now();
    const bool programmed = context.Programmer().ProgramFile(context.LoadedFile(), request);
    const double seconds = SecondsSince(start);
    state.SetIterationTime(seconds);
    measured += seconds;
    for (const auto &[name, count] : CommandCounts()) {
      const auto was = before.find(name);
      blocks[name] += count - (was == before.end() ? 0 : was->second);
    }
    std::vector<std::uint8_t> back(kFirmwareLength);
    if (!programmed || !session->ui.lastError.empty() ||
        context.Target().ReadMemoryWithProgress(kFlash, kFirmwareLength, back.data(), nullptr, nullptr, false,
                                                false) != status::kOk ||
        back != segment.data) {
      const std::string why = "the run failed or reads back other bytes: " + session->ui.lastError;
      state.SkipWithError(why.c_str());
      return;
    }
  }
  Report(state, ProgramFloor(context, kFirmwareLength), measured);
  std::uint64_t total = 0;
  for (const auto &[name, count] : blocks) {
    if (count == 0) continue;
    total += count;
    state.counters[CounterName(name)] = static_cast<double>(count) / static_cast<double>(state.iterations());
  }
  state.counters["blocks_per_kb"] =
      static_cast<double>(total) / static_cast<double>(state.iterations()) / (kFirmwareLength / 1024.0);
}
BENCHMARK(ProgramAndVerify1MB)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
