// Fuzz target for the firmware-file readers: the record parser over text in memory (fed whole and
// in pieces, which must agree) and CFileMng over a file written from the input (.hex, .srec, .bin).
// The first input byte picks the path. Built with clang++ and libFuzzer by tests/files/CMakeLists.txt;
// ctest runs it for a few seconds. A longer run, from the build folder:
//   cd tests/files/fuzz && mkdir -p long
//   ./files_fuzz -max_total_time=3600 -rss_limit_mb=2048 -jobs=4 -workers=4 long <source>/tests/files/fuzz_corpus
// New inputs go to the first folder (never the seed folder); a crash leaves crash-<hash> in the
// current folder, and ./files_fuzz crash-<hash> replays it.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/silent_user_interface.h"
#include "files/file_mng.h"
#include "files/record_parser.h"

namespace {

void Check(bool condition, const char *what) {
  if (!condition) {
    std::fprintf(stderr, "broken: %s\n", what);
    std::abort();
  }
}

// Checks the order of the events and keeps a digest of them for comparing two parses.
class CheckingHooks : public RecordHooks {
 public:
  bool BeginSegment(std::uint32_t address) override {
    Check(!open_ && !finished_, "begin inside a segment or after finish");
    open_ = true;
    end_ = address;
    events_ += "b" + std::to_string(address);
    return true;
  }
  bool Data(const std::uint8_t *bytes, std::size_t count) override {
    Check(open_ && count > 0, "data outside a segment or empty");
    end_ += count;
    Check(end_ <= (std::uint64_t{1} << 32), "data past the top of memory");
    events_.append(reinterpret_cast<const char *>(bytes), count);
    return true;
  }
  bool EndSegment() override {
    Check(open_, "end without a segment");
    open_ = false;
    events_ += "e";
    return true;
  }
  void Error(std::uint64_t line, std::string_view message) override {
    Check(!message.empty(), "empty message");
    events_ += "x" + std::to_string(line) + std::string(message);
  }
  void Finish() override {
    Check(!open_ && !finished_, "finish with an open segment or twice");
    finished_ = true;
    events_ += "f";
  }
  const std::string &Events() const { return events_; }
  bool Finished() const { return finished_; }

 private:
  bool open_ = false;
  bool finished_ = false;
  std::uint64_t end_ = 0;
  std::string events_;
};

class SilentInterface : public SilentUserInterface {
 protected:
  void PresentLine(std::string_view text, int, bool) override { Check(!text.empty(), "empty log line"); }
};

void ParseInMemory(const std::uint8_t *data, std::size_t size, std::size_t piece) {
  const std::string_view text(reinterpret_cast<const char *>(data), size);
  CheckingHooks whole;
  const bool ok = ParseRecordText(text, whole);
  Check(ok == whole.Finished(), "result and finish disagree");

  CheckingHooks pieces;
  RecordParser parser(pieces);
  bool fed = true;
  for (std::size_t at = 0; fed && at < size; at += piece) fed = parser.Feed(text.data() + at, std::min(piece, size - at));
  fed = fed && parser.Finish();
  Check(fed == ok, "pieces and whole disagree on the result");
  Check(pieces.Events() == whole.Events(), "pieces and whole disagree on the events");
}

void LoadFile(const std::uint8_t *data, std::size_t size, const char *extension) {
  const std::string path = "/tmp/dravil-files-fuzz-" + std::to_string(getpid()) + extension;
  std::FILE *file = std::fopen(path.c_str(), "wb");
  if (!file) return;
  std::fwrite(data, 1, size, file);
  std::fclose(file);
  SilentInterface ui;
  CFileMng loaded(ui, static_cast<std::uint8_t>(size));
  const bool ok = loaded.Open(path);
  std::remove(path.c_str());
  Check(ok == loaded.IsLoaded(), "result and loaded flag disagree");
  if (!ok) {
    Check(loaded.Segments().empty() && loaded.Image().empty(), "a failed load left data");
    return;
  }
  Check(loaded.Image().size() == loaded.PaddedImageSize(), "image size");
  if (loaded.IsBinary()) {
    Check(loaded.ImageSize() == size && std::equal(data, data + size, loaded.Image().begin()), "binary image");
    return;
  }
  std::uint64_t total = 0, padded = 0, previousEnd = 0;
  for (const _DataSegment &segment : loaded.Segments()) {
    Check(segment.size > 0 && segment.data.size() >= segment.size, "segment size");
    Check(segment.start >= previousEnd, "segments unsorted or overlapping");
    previousEnd = std::uint64_t{segment.start} + segment.size;
    total += segment.size;
    padded += (segment.size + 15u) & ~15u;
  }
  Check(total == loaded.ImageSize() && padded == loaded.PaddedImageSize(), "image sizes");
  Check(!loaded.Segments().empty() && loaded.BaseAddress() == loaded.Segments()[0].start, "base address");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t mode = data[0];
  ++data;
  --size;
  switch (mode % 4) {
    case 0: ParseInMemory(data, size, 1 + mode / 4); break;
    case 1: LoadFile(data, size, ".hex"); break;
    case 2: LoadFile(data, size, ".srec"); break;
    default: LoadFile(data, size, ".bin"); break;
  }
  return 0;
}
