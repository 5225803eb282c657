// Fuzz target for the loader-file reader: the input is written to a file, opened with LoaderFile,
// and every accessor is exercised on what it accepts, with the invariants the loader engine relies
// on checked. Built with clang++ and libFuzzer by tests/loader/CMakeLists.txt and seeded with the
// loaders of the build's bin/ folder; ctest runs it for a few seconds. A longer run, from the
// build folder:
//   cd tests/loader/fuzz && mkdir -p long
//   ./loader_file_fuzz -max_total_time=3600 -max_len=65536 long ../../../bin/FlashLoader ../../../bin/ExternalLoader
// A crash leaves crash-<hash> in the current folder, and ./loader_file_fuzz crash-<hash> replays it.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "loader/loader_file.h"
#include "loader/sector_map.h"

namespace {

void Check(bool condition, const char *what) {
  if (!condition) {
    std::fprintf(stderr, "broken: %s\n", what);
    std::abort();
  }
}

constexpr const char *kSymbols[] = {"StorageInfo", "Init",   "Write",    "Read", "SectorErase",
                                    "MassErase",   "Verify", "CheckSum", "",     "StorageInfo\0x"};

void Exercise(LoaderFile &file) {
  std::uint64_t touched = 0;
  for (std::size_t i = 0; i < file.SegmentCount(); ++i) {
    const LoaderSegment &segment = file.Segment(i);
    for (std::uint8_t byte : segment.bytes) touched += byte;
    Check(std::uint64_t{segment.address} + segment.bytes.size() <= (std::uint64_t{1} << 32),
          "a segment past the top of memory");
  }
  (void)touched;
  for (const char *name : kSymbols) {
    std::uint64_t value = 0, size = 0;
    const int result = file.FindSymbol(name, &value, &size);
    Check(result == 0 || result == loader_error::kNoStorageInfo, "FindSymbol gave an unknown error");
  }

  StorageInfo info;
  const int result = file.ReadStorageInfo(info);
  Check(result == 0 || result == loader_error::kNoStorageInfo, "ReadStorageInfo gave an unknown error");
  if (result != 0) return;
  Check(file.StorageInfoSegment() < file.SegmentCount(), "the record's segment is not a segment");
  Check(info.device_name.size() <= 100, "a device name longer than its field");
  Check(info.sectors.size() <= 10, "more sector runs than the table holds");
  std::uint64_t total = 0;
  for (const StorageSectorRun &run : info.sectors) total += std::uint64_t{run.count} * run.size;
  Check(total <= (std::uint64_t{1} << 32), "a sector table past the address space");
  Check(!FormatDeviceSize(info.device_size).empty(), "an empty size text");
  Check(DeviceTypeName(info.device_type) != nullptr, "no type name");

  const std::uint32_t probes[] = {0, info.start_address, info.start_address + info.device_size / 2,
                                  info.start_address + info.device_size - 1, 0xFFFFFFFFu};
  for (std::uint32_t address : probes) {
    const std::uint32_t sector = SectorIndexOf(address, info);
    (void)SectorSizeOf(sector, info);
    (void)SectorStart(sector, info);
  }
  StorageInfo dual = info;
  (void)SectorStart(40, dual, true);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const std::string path = "/tmp/dravil-loader-fuzz-" + std::to_string(getpid()) + ".qxldr";
  std::FILE *out = std::fopen(path.c_str(), "wb");
  if (!out) return 0;
  const bool written = std::fwrite(data, 1, size, out) == size;
  std::fclose(out);
  if (written) {
    LoaderFile file;
    const int result = file.Open(path);
    Check(result == 0 || result == loader_error::kFileNotAccessible || result == loader_error::kNotExecutable ||
              result == loader_error::kNotArm,
          "Open gave an unknown error");
    if (result == 0) Exercise(file);
  }
  std::remove(path.c_str());
  return 0;
}
