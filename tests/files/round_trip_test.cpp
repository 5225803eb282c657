// Segments written as records and read back are the same segments, in every record format.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "files/file_mng.h"
#include "files/record_writer.h"
#include "tests/support/scripted_user_interface.h"
#include "tests/support/temp_folder.h"

namespace {

// Sorted segments of random bytes, at least 16 bytes apart so that loading merges none of them,
// placed around the awkward places: 64-Kbyte page ends, the 16- and 24-bit address limits and the
// top of the address space.
std::vector<_DataSegment> RandomSegments(std::mt19937 &random) {
  static const std::uint32_t kPlaces[] = {0x00000000, 0x0000FFE0, 0x00FFFFF0, 0x0800FFF1, 0x08010000,
                                          0x1FFF7800, 0x20000000, 0x9000FFDF, 0xFFFF0000};
  std::uniform_int_distribution<int> count(1, 6);
  std::uniform_int_distribution<std::uint32_t> size(1, 70000);
  std::uniform_int_distribution<std::uint32_t> gap(16, 300000);
  std::vector<_DataSegment> segments;
  std::uint64_t address = kPlaces[random() % std::size(kPlaces)];
  for (int n = count(random); n > 0 && address <= 0xFFFFFFFF; --n) {
    _DataSegment s;
    s.start = static_cast<std::uint32_t>(address);
    s.size = static_cast<std::uint32_t>(std::min<std::uint64_t>(size(random), 0x100000000 - address));
    s.data.resize(s.size);
    for (std::uint8_t &b : s.data) b = static_cast<std::uint8_t>(random());
    address += std::uint64_t(s.size) + gap(random);
    segments.push_back(std::move(s));
  }
  return segments;
}

TEST(RoundTrip, WrittenSegmentsReadBackTheSame) {
  TempFolder folder;
  std::mt19937 random(20261218);
  for (int round = 0; round < 24; ++round) {
    const std::vector<_DataSegment> segments = RandomSegments(random);
    for (const char *name : {"round.hex", "round.srec", "ROUND.S19"}) {
      SCOPED_TRACE(testing::Message() << "round " << round << " " << name << " first 0x" << std::hex
                                      << segments.front().start);
      const auto path = folder.Path() / name;
      ASSERT_EQ(WriteRecordFile(path, segments.data(), segments.size()), 1);
      ScriptedUserInterface ui;
      CFileMng file(ui);
      ASSERT_TRUE(file.Open(path));
      const auto &read = file.Segments();
      ASSERT_EQ(read.size(), segments.size());
      for (std::size_t i = 0; i < read.size(); ++i) {
        EXPECT_EQ(read[i].start, segments[i].start);
        ASSERT_EQ(read[i].size, segments[i].size);
        EXPECT_TRUE(std::equal(segments[i].data.begin(), segments[i].data.end(), read[i].data.begin()));
      }
      EXPECT_TRUE(ui.Lines().empty());
    }
  }
}

}  // namespace
