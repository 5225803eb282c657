// The loader engine's transfers, run by hand: 64 Kbytes written and read through the flash loader
// (which has no Read: reads go straight to memory after its Init) and through the serial flash
// loader (whose Read and Write move every byte through the RAM buffer), in the fast and in the
// realistic timing profile, on the default device (0x413, whose RAM holds the 64 Kbytes in one
// buffer) and on 0x410 (a small RAM: several buffer-fulls). For each: the time, the rate, the
// probe command blocks the transfer took and the buffer-fulls it moved.
//   loader_engine_bench [fast|realistic]   one profile; both without an argument
// Each profile runs in a process of its own, since the simulator reads its configuration once.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "common/status_code.h"
#include "tests/sim/driver/sim_link.h"
#include "tests/sim/loader/loader_board.h"

namespace {

using namespace loadertest;
using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kBytes = 64 * 1024;
constexpr std::uint32_t kFlash = 0x08000000;

// Command blocks the simulated probes have executed so far.
std::uint64_t CommandBlocks() {
  const std::string text = simtest::CallSimulator(simtest::DriverFolder(), "VortinSim_Control", "counters");
  // "OK", then one line per probe and command: "<probe> <command name> <count>".
  std::istringstream lines(text);
  std::uint64_t total = 0;
  for (std::string line; std::getline(lines, line);) {
    const std::size_t space = line.rfind(' ');
    if (line == "OK" || space == std::string::npos) continue;
    total += std::strtoull(line.c_str() + space + 1, nullptr, 10);
  }
  return total;
}

template <typename Transfer>
bool Measure(const char *profile, const char *memory, const char *direction, std::uint32_t bufferSize,
             Transfer transfer) {
  const std::uint64_t before = CommandBlocks();
  const Clock::time_point start = Clock::now();
  const int rc = transfer();
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  const std::uint64_t blocks = CommandBlocks() - before;
  std::printf("  %-16s %-14s %-6s %8.3f s  %8.1f KB/s  %6llu blocks  %3u buffers of %u  %s\n", profile, memory,
              direction, seconds, kBytes / 1024.0 / seconds, static_cast<unsigned long long>(blocks),
              (kBytes + bufferSize - 1) / bufferSize, bufferSize, rc == status::kOk ? "ok" : "FAILED");
  return rc == status::kOk;
}

struct Device {
  std::uint16_t id;
  const char *loader;
};

int RunProfile(const std::string &profile, const Device &device) {
  LoaderBoard board("device=0x" + ([&] {
    char hex[8];
    std::snprintf(hex, sizeof hex, "%03X", static_cast<unsigned>(device.id));
    return std::string(hex);
  })() + "\npreset=blank", "timing=" + profile);
  if (!board.Start(device.loader, device.id)) {
    std::printf("  %s: the flash loader did not start\n", profile.c_str());
    return 1;
  }
  LoaderEngine &engine = board.Engine();
  const std::filesystem::path flash = FlashLoaderFile(device.loader);
  const std::string name = profile + " " + std::string(device.loader).substr(0, 5);
  const std::filesystem::path serial = ExternalLoaderFile("SimBoard_SerialFlash.qxldr");
  const std::vector<std::uint8_t> data = Pattern(kBytes, 5);
  std::vector<std::uint8_t> back(kBytes);
  bool ok = true;

  ok &= engine.RunSectorErase(kFlash, kFlash + kBytes - 1, true, flash) == status::kOk;
  const std::uint32_t flashBuffer = engine.Context().bufferSize;
  ok &= Measure(name.c_str(), "flash", "write", flashBuffer,
                [&] { return engine.WriteThroughLoader(kFlash, kBytes, data.data(), false, true, flash); });
  ok &= Measure(name.c_str(), "flash", "read", flashBuffer,
                [&] { return engine.ReadThroughLoader(kFlash, kBytes, back.data(), false, true, flash, false); });
  ok &= back == data;

  ok &= engine.RunSectorErase(0, kBytes - 1, true, serial) == status::kOk;
  const std::uint32_t serialBuffer = engine.Context().bufferSize;
  ok &= Measure(name.c_str(), "serial flash", "write", serialBuffer,
                [&] { return engine.WriteThroughLoader(0, kBytes, data.data(), false, true, serial); });
  back.assign(kBytes, 0);
  ok &= Measure(name.c_str(), "serial flash", "read", serialBuffer,
                [&] { return engine.ReadThroughLoader(0, kBytes, back.data(), false, true, serial, false); });
  ok &= back == data;
  if (!ok) std::printf("  %s: a transfer failed or read back other bytes\n", profile.c_str());
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char **argv) {
  std::vector<std::string> profiles;
  if (argc > 1) {
    profiles.push_back(argv[1]);
  } else {
    profiles = {"fast", "realistic"};
  }
  std::printf("64 Kbytes through the loader engine\n");
  int failures = 0;
  for (const std::string &profile : profiles) {
   for (const Device &device : {Device{0x413, "0x413.qxldr"}, Device{0x410, "0x410.qxldr"}}) {
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
      const int rc = RunProfile(profile, device);
      std::fflush(stdout);
      _exit(rc);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failures;
   }
  }
  return failures == 0 ? 0 : 1;
}
