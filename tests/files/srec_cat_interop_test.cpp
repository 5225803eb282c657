// Files made by another tool must read as the bytes they were made from.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "files/file_mng.h"
#include "tests/support/run_program.h"
#include "tests/support/scripted_user_interface.h"
#include "tests/support/temp_folder.h"

namespace {

// The standard fixes the output of mt19937, so a seed gives the same bytes on every run.
std::vector<std::uint8_t> RandomBytes(std::size_t count, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<std::uint8_t> bytes(count);
  for (std::uint8_t &b : bytes) b = static_cast<std::uint8_t>(random());
  return bytes;
}

struct Conversion {
  const char *name;
  const char *output;          // file name, which chooses our reader
  std::uint32_t offset;
  std::size_t size;
  std::vector<std::string> format;  // srec_cat's output options
};

class SrecCatTest : public ::testing::TestWithParam<Conversion> {};

TEST_P(SrecCatTest, ReadsBackTheBinary) {
  const std::filesystem::path tool = FindOnPath("srec_cat");
  if (tool.empty()) GTEST_SKIP() << "srec_cat is not installed (Debian package srecord); files from it not checked";
  const Conversion &c = GetParam();
  TempFolder folder;
  const std::vector<std::uint8_t> bytes = RandomBytes(c.size, static_cast<unsigned>(c.size));
  // The temporary stream is closed at the end of this statement, so the whole file is written out
  // before srec_cat opens it.
  std::ofstream(folder / "in.bin", std::ios::binary)
      .write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  char offset[16];
  std::snprintf(offset, sizeof offset, "0x%08X", c.offset);
  std::vector<std::string> arguments = {tool.string(), (folder / "in.bin").string(), "-binary", "-offset", offset,
                                        "-o", (folder / c.output).string()};
  arguments.insert(arguments.end(), c.format.begin(), c.format.end());
  ASSERT_EQ(RunProgram(arguments), 0);

  ScriptedUserInterface ui;
  CFileMng file(ui);
  ASSERT_TRUE(file.Open(folder / c.output));
  EXPECT_TRUE(ui.Lines().empty());
  ASSERT_EQ(file.Segments().size(), 1u);
  const _DataSegment &segment = file.Segments()[0];
  EXPECT_EQ(segment.start, c.offset);
  ASSERT_EQ(segment.size, bytes.size());
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), segment.data.begin()));
  EXPECT_EQ(file.BaseAddress(), c.offset);
  EXPECT_EQ(file.ImageSize(), bytes.size());
}

// 0x0800FF00 lies 256 bytes below a 64-Kbyte boundary, and 140000 bytes from there cross three of
// them. In the last row 250 data bytes, 4 address bytes and 1 checksum byte make 255, the most
// that the count byte of an S-record can state. The name out.HEX also checks an extension in
// capitals.
INSTANTIATE_TEST_SUITE_P(
    Files, SrecCatTest,
    ::testing::Values(
        Conversion{"intel_linear", "out.hex", 0x08000000, 70000, {"-intel"}},
        Conversion{"intel_across_64k_pages", "out.hex", 0x0800FF00, 140000, {"-intel"}},
        Conversion{"intel_segmented", "out.hex", 0x00012340, 70000, {"-intel", "-address-length=3"}},
        Conversion{"intel_255_byte_records", "out.HEX", 0x20000000, 5000, {"-intel", "-Output_Block_Size=255"}},
        Conversion{"s19", "out.s19", 0x00000100, 3000, {"-motorola", "-address-length=2"}},
        Conversion{"s28", "out.srec", 0x00123400, 9000, {"-motorola", "-address-length=3"}},
        Conversion{"s37", "out.srec", 0x08000000, 9000, {"-motorola", "-address-length=4"}},
        Conversion{"s37_long_records_and_lines", "out.s19", 0x90000000, 6000,
                   {"-motorola", "-address-length=4", "-Output_Block_Size=250", "-Line_Length=600"}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(SrecCatFileTest, ReadsSeveralSegmentsFromOneFile) {
  const std::filesystem::path tool = FindOnPath("srec_cat");
  if (tool.empty()) GTEST_SKIP() << "srec_cat is not installed (Debian package srecord); files from it not checked";
  TempFolder folder;
  const std::vector<std::uint8_t> first = RandomBytes(1000, 1), second = RandomBytes(700, 2);
  std::ofstream(folder / "a.bin", std::ios::binary).write(reinterpret_cast<const char *>(first.data()), 1000);
  std::ofstream(folder / "b.bin", std::ios::binary).write(reinterpret_cast<const char *>(second.data()), 700);
  // The segment with the higher address is given first, yet the list is expected in address order.
  ASSERT_EQ(RunProgram({tool.string(), (folder / "b.bin").string(), "-binary", "-offset", "0x08020000",
                 (folder / "a.bin").string(), "-binary", "-offset", "0x08000000", "-o", (folder / "ab.hex").string(),
                 "-intel"}),
            0);
  ScriptedUserInterface ui;
  CFileMng file(ui);
  ASSERT_TRUE(file.Open(folder / "ab.hex"));
  ASSERT_EQ(file.Segments().size(), 2u);
  EXPECT_EQ(file.Segments()[0].start, 0x08000000u);
  EXPECT_TRUE(std::equal(first.begin(), first.end(), file.Segments()[0].data.begin()));
  EXPECT_EQ(file.Segments()[1].start, 0x08020000u);
  EXPECT_TRUE(std::equal(second.begin(), second.end(), file.Segments()[1].data.begin()));
  EXPECT_EQ(file.ImageSize(), 1700u);
  // Each size is expected rounded up to a multiple of 16: 1000 to 1008 and 700 to 704.
  EXPECT_EQ(file.PaddedImageSize(), 1008u + 704u);
}

}  // namespace
