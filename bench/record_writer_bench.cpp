// Writing record files: the text layout alone, and whole 64 MB images saved to disk (wall clock).
// The figure is bytes of record text per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "files/record_writer.h"

namespace {

// Times the HEX and S-record formatters on one 64 MiB segment, first into a reused string, then as
// whole files in the temporary folder. The benchmarks share the segment that Image builds on its
// first call, before their timed loops start. Rates count the text produced, not the image bytes.
constexpr std::uint32_t kImageBytes = 64u << 20;

const _DataSegment &Image() {
  static const _DataSegment seg = [] {
    _DataSegment s;
    s.start = 0x08000000;
    s.size = kImageBytes;
    s.data.resize(kImageBytes);
    std::uint32_t x = 1;
    for (auto &b : s.data) {
      // The arithmetic wraps modulo 2^32, giving the same bytes on every run. The top byte is used
      // because the low bits of such a generator repeat quickly; the first x is 1015568748, so the
      // first byte is 60.
      x = x * 1664525u + 1013904223u;
      b = static_cast<std::uint8_t>(x >> 24);
    }
    return s;
  }();
  return seg;
}

void HexText(benchmark::State &state) {
  const _DataSegment &image = Image();
  std::string out;
  AppendHexSegment(out, image);  // the buffer at its full size, as in the file writer's reuse
  for (auto _ : state) {
    out.clear();
    AppendHexSegment(out, image);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * out.size()));
}
BENCHMARK(HexText)->Unit(benchmark::kMillisecond);

void SrecText(benchmark::State &state) {
  const _DataSegment &image = Image();
  std::string out;
  // S3 records carry 32-bit addresses; 0x08000000 does not fit the 24 bits of S2.
  AppendSrecSegment(out, image, SrecWidth::S3);
  for (auto _ : state) {
    out.clear();
    AppendSrecSegment(out, image, SrecWidth::S3);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * out.size()));
}
BENCHMARK(SrecText)->Unit(benchmark::kMillisecond);

void WriteFile(benchmark::State &state, const char *name) {
  const _DataSegment &image = Image();
  const std::filesystem::path path = std::filesystem::temp_directory_path() / name;
  for (auto _ : state) {
    if (WriteRecordFile(path, &image, 1) != 1) {
      state.SkipWithError("the file could not be written");
      // SkipWithError does not leave a range-based loop by itself.
      break;
    }
  }
  // With an error code these calls do not throw when a failed write left no file behind.
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  std::filesystem::remove(path, ec);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}
BENCHMARK_CAPTURE(WriteFile, hex, "dravil-record-writer-bench.hex")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(WriteFile, srec, "dravil-record-writer-bench.srec")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
