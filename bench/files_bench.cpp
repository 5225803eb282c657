// Loading and writing firmware files at full size, and the same conversion by srec_cat.
//
//   files_bench <file> [<out.hex|out.srec|out.s19>]   load (and write), one line per segment
//   files_bench --generate <folder> [megabytes]       write big.hex and big.srec of about that size
//   files_bench --vs-srec-cat <in.hex> <out.srec>     convert with CFileMng + WriteRecordFile, then srec_cat
#include <sys/resource.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/random_segments.h"
#include "common/silent_user_interface.h"
#include "files/file_mng.h"
#include "files/record_writer.h"
#include "tests/support/run_program.h"


namespace {

// Log lines go to standard error; nothing else is shown.
class QuietInterface : public SilentUserInterface {
 protected:
  void PresentLine(std::string_view text, int, bool) override {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
  }
};

// Reflected CRC-32, start value and final XOR both 0xFFFFFFFF, the same as zlib's: the text
// 123456789 gives 0xCBF43926. With size 0 the two XORs cancel and the result is 0.
std::uint32_t Crc32(const std::uint8_t *data, std::size_t size) {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      // One step per bit of the index, lowest bit first, which is why the polynomial stands in its
      // bit-reversed form and the shifts go right.
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  std::uint32_t crc = 0xFFFFFFFF;
  for (std::size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFF;
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The figure is a high-water mark of the whole process and does not fall when memory is freed, so
// the difference of two calls shows only growth beyond the earlier peak.
double PeakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024.0;  // kilobytes on Linux
}

double Megabytes(std::uintmax_t bytes) { return bytes / (1024.0 * 1024.0); }

int LoadAndWrite(const char *input, const char *output) {
  QuietInterface ui;
  CFileMng file(ui);
  const std::uintmax_t textBytes = std::filesystem::file_size(input);
  const double before = PeakMegabytes();
  const auto start = std::chrono::steady_clock::now();
  if (!file.Open(input)) {
    std::fprintf(stderr, "%s: not loaded\n", input);
    return 1;
  }
  // Time and peak are both read before the CRC pass and the write, so neither of those counts
  // towards the load.
  const double loadSeconds = Seconds(start);
  const double peak = PeakMegabytes();
  const std::vector<_DataSegment> &segments = file.Segments();  // empty for a binary file
  std::uint64_t total = 0;
  for (const _DataSegment &s : segments) {
    std::printf("segment 0x%08X size %u crc32 %08X\n", s.start, s.size, Crc32(s.data.data(), s.size));
    total += s.size;
  }
  if (file.IsBinary()) {
    total = file.ImageSize();
    std::printf("binary size %u crc32 %08X\n", file.ImageSize(), Crc32(file.Image().data(), file.ImageSize()));
  }
  std::printf("segments %zu bytes %llu image %u\n", segments.size(), static_cast<unsigned long long>(total),
              file.ImageSize());
  // An image size of 0 is replaced by 1 byte to keep the ratios below from dividing by zero.
  const double image = Megabytes(file.ImageSize() ? file.ImageSize() : 1);
  std::printf("load %.3f s, %.1f MB/s of file text, peak memory %.1f MB (%.2f x image; %.2f x above the %.1f MB "
              "at start)\n",
              loadSeconds, Megabytes(textBytes) / loadSeconds, peak, peak / image, (peak - before) / image, before);
  if (output) {
    const auto writeStart = std::chrono::steady_clock::now();
    if (WriteRecordFile(output, segments.data(), segments.size()) != 1) {
      std::fprintf(stderr, "%s: not written\n", output);
      return 1;
    }
    const double writeSeconds = Seconds(writeStart);
    const std::uintmax_t written = std::filesystem::file_size(output);
    std::printf("write %.3f s, %.1f MB/s of file text (%s, %.1f MB)\n", writeSeconds,
                Megabytes(written) / writeSeconds, output, Megabytes(written));
  }
  return 0;
}

// The size asked for is that of the HEX text, so it is divided by the text per byte: 64 megabytes
// are 67108864 / 2.4, which gives 27962026 random bytes in 27 segments of at most 1 MiB. Both
// files are written from these same segments.
int Generate(const std::filesystem::path &folder, double megabytes) {
  const auto segments = RandomSegments(static_cast<std::uint64_t>(megabytes * 1024 * 1024 / kHexTextPerByte));
  for (const char *name : {"big.hex", "big.srec"}) {
    const auto path = folder / name;
    if (WriteRecordFile(path, segments.data(), segments.size()) != 1) {
      std::fprintf(stderr, "%s: not written\n", path.c_str());
      return 1;
    }
    std::printf("%s: %.1f MB\n", path.c_str(), Megabytes(std::filesystem::file_size(path)));
  }
  return 0;
}

int VersusSrecCat(const char *input, const char *output) {
  QuietInterface ui;
  CFileMng file(ui);
  const auto start = std::chrono::steady_clock::now();
  if (!file.Open(input) || WriteRecordFile(output, file.Segments().data(), file.Segments().size()) != 1) {
    std::fprintf(stderr, "conversion failed\n");
    return 1;
  }
  const double ours = Seconds(start);
  const std::string theirsOutput = std::string(output) + ".srec_cat.srec";
  const auto theirsStart = std::chrono::steady_clock::now();
  if (RunProgram({"srec_cat", input, "-intel", "-o", theirsOutput, "-motorola"}) != 0) {
    std::fprintf(stderr, "srec_cat failed or is missing\n");
    return 1;
  }
  const double theirs = Seconds(theirsStart);
  std::printf("convert %s to S-records: ours %.3f s, srec_cat %.3f s, ratio %.1f\n", input, ours, theirs,
              theirs / ours);
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  // Tested before the plain load, which also accepts three arguments and would take the option for
  // a file name.
  if (argc >= 3 && std::strcmp(argv[1], "--generate") == 0) {
    return Generate(argv[2], argc >= 4 ? std::atof(argv[3]) : 64.0);
  }
  if (argc == 4 && std::strcmp(argv[1], "--vs-srec-cat") == 0) return VersusSrecCat(argv[2], argv[3]);
  if (argc == 2 || argc == 3) return LoadAndWrite(argv[1], argc == 3 ? argv[2] : nullptr);
  std::fprintf(stderr,
               "usage: files_bench <file> [<output.hex|.srec|.s19>]\n"
               "       files_bench --generate <folder> [megabytes]\n"
               "       files_bench --vs-srec-cat <input.hex> <output.srec>\n");
  return 2;
}
