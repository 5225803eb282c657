/*
 * Tests CFileMng by writing small firmware files into a temporary folder, opening them and
 * comparing the loaded state with exact values. Messages go to a scripted user interface, so a
 * test can demand the precise list of calls, or none. Text files must give sorted segments and an
 * image padded to 16-byte slots, binary files only an image padded to 4 bytes. Failing loads
 * follow a good one to check what is left of it: a file that exists but cannot be loaded clears
 * it, a missing file does not.
 */
#include "files/file_mng.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/files/record_test_util.h"
#include "tests/support/scripted_user_interface.h"
#include "tests/support/temp_folder.h"

namespace {

using Calls = std::vector<std::string>;

const std::string kEmptyOrCorrupted = "log 5 0 This file is empty or corrupted!";

// The stream is a temporary that closes at the end of the statement, so the content is in the file
// before the next call opens it. Binary mode keeps line ends as given.
void WriteFile(const std::filesystem::path &path, const std::string &content) {
  std::ofstream(path, std::ios::binary) << content;
}

class FileMngTest : public ::testing::Test {
 protected:
  // Writes the content under name and opens it.
  bool Open(const std::string &name, const std::string &content) {
    WriteFile(folder / name, content);
    return file.Open(folder / name);
  }

  TempFolder folder;
  // Declared before file, which is built with it and reports to it while loading: members are
  // destroyed in reverse order, so ui outlives file.
  ScriptedUserInterface ui;
  CFileMng file{ui};
};

// Copies part of the image. The range is not checked, so assert the image's size before calling,
// as the HEX test does.
std::vector<std::uint8_t> ImageSlot(const CFileMng &file, std::size_t offset, std::size_t size) {
  return {file.Image().begin() + static_cast<std::ptrdiff_t>(offset),
          file.Image().begin() + static_cast<std::ptrdiff_t>(offset + size)};
}

TEST_F(FileMngTest, HexFileLoadsSortedWithSixteenByteSlots) {
  // Records jump back; the segments come out sorted, each in a slot rounded up to 16 bytes.
  const std::string text = ":020000040800F2\n" + HexRecord(0, 0x0100, Bytes(20, 0x40)) +
                           HexRecord(0, 0x0000, Bytes(5, 0x10)) + ":00000001FF\n";
  ASSERT_TRUE(Open("app.HEX", text));
  EXPECT_EQ(ui.Calls(), Calls{});
  EXPECT_TRUE(file.IsLoaded());
  EXPECT_FALSE(file.IsBinary());
  EXPECT_EQ(file.FileName(), "app.HEX");
  EXPECT_EQ(file.Extension(), ".HEX");
  EXPECT_EQ(file.Path(), folder / "app.HEX");
  ASSERT_EQ(file.Segments().size(), 2u);
  EXPECT_EQ(file.Segments()[0].start, 0x08000000u);
  EXPECT_EQ(file.Segments()[0].size, 5u);
  EXPECT_EQ(file.Segments()[1].start, 0x08000100u);
  EXPECT_EQ(file.Segments()[1].size, 20u);
  EXPECT_TRUE(file.UnmergedSegments().empty());
  EXPECT_EQ(file.BaseAddress(), 0x08000000u);
  EXPECT_EQ(file.ImageSize(), 25u);
  // 5 bytes take a slot of 16 and 20 bytes one of 32, so the second segment begins at image offset
  // 16, not at its address distance of 0x100.
  EXPECT_EQ(file.PaddedImageSize(), 16u + 32u);
  ASSERT_EQ(file.Image().size(), 48u);
  EXPECT_EQ(ImageSlot(file, 0, 5), Bytes(5, 0x10));
  EXPECT_EQ(ImageSlot(file, 5, 11), std::vector<std::uint8_t>(11, 0xFF));
  EXPECT_EQ(ImageSlot(file, 16, 20), Bytes(20, 0x40));
  EXPECT_EQ(ImageSlot(file, 36, 12), std::vector<std::uint8_t>(12, 0xFF));
  EXPECT_EQ(file.FillTotal(), 0u);
  // The window stays alive: one pump per line at least.
  EXPECT_GE(ui.Pumps(), 4);
}

TEST_F(FileMngTest, NearSegmentsMergeWithTheFillByteAndKeepTheUnmergedList) {
  file.SetFillByte(0x00);
  // 10 bytes apart: joined; 16 bytes further: apart.
  const std::string text = SRecord('1', 0x1000, 2, {1, 2}) + SRecord('1', 0x100C, 2, {3}) +
                           SRecord('1', 0x101D, 2, {4}) + "S9030000FC\n";
  ASSERT_TRUE(Open("fw.s19", text));
  EXPECT_EQ(ui.Calls(), Calls{});
  ASSERT_EQ(file.Segments().size(), 2u);
  // 2 bytes, a gap of 10 and 1 byte make 13, ending before 0x100D. The next record starts at
  // 0x101D, 16 bytes on, and stays apart.
  EXPECT_EQ(file.Segments()[0].size, 13u);
  EXPECT_EQ(std::vector<std::uint8_t>(file.Segments()[0].data.begin(), file.Segments()[0].data.begin() + 13),
            (std::vector<std::uint8_t>{1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3}));
  EXPECT_EQ(file.Segments()[1].start, 0x101Du);
  ASSERT_EQ(file.UnmergedSegments().size(), 3u);
  EXPECT_EQ(file.UnmergedSegments()[1].start, 0x100Cu);
  EXPECT_EQ(file.UnmergedSegments()[1].size, 1u);
  EXPECT_EQ(file.FillTotal(), 0u);
  EXPECT_EQ(file.PaddedImageSize(), 32u);
  EXPECT_EQ(file.Image()[15], 0x00);

  // With the usual fill byte the gap's bytes add to the fill total.
  file.SetFillByte(0xFF);
  // Load builds the segments again from the file with the new fill byte. The total is 10 * 255 =
  // 2550; the padding after the two segments (3 and 15 bytes) is not counted.
  ASSERT_TRUE(file.Load());
  EXPECT_EQ(file.FillTotal(), 10u * 0xFF);
  EXPECT_EQ(file.Segments()[0].data[2], 0xFF);
}

// The end record after the first data record only closes a segment, and reading goes on. The three
// segments cover 0x10-0x17, 0x14-0x19 and 0x10, and join into the ten bytes from 0x10 to 0x19. The
// load still succeeds: the overlap is reported in the log and in a box, but the data is kept.
TEST_F(FileMngTest, OverlapIsReportedAndTheLaterSegmentWins) {
  const std::string text = HexRecord(0, 0x10, Bytes(8, 0xA0)) + ":00000001FF\n" + HexRecord(0, 0x14, {1, 2, 3, 4, 5, 6}) +
                           HexRecord(0, 0x10, {9});
  ASSERT_TRUE(Open("over.hex", text));
  EXPECT_EQ(ui.Calls(), (Calls{"log 5 0 Error: File corrupted. Two or more segments defines the same memory zone.",
                               "box Dravil File corrupted. Two or more segments defines the same memory zone."}));
  ASSERT_EQ(ui.Boxes().size(), 1u);
  EXPECT_EQ(ui.Boxes()[0].icon, BoxIcon::kError);
  ASSERT_EQ(file.Segments().size(), 1u);
  EXPECT_EQ(file.Segments()[0].start, 0x10u);
  EXPECT_EQ(file.Segments()[0].size, 10u);
  // Equal starts: the later record wins; higher start: its bytes win.
  EXPECT_EQ(std::vector<std::uint8_t>(file.Segments()[0].data.begin(), file.Segments()[0].data.begin() + 10),
            (std::vector<std::uint8_t>{9, 0xA1, 0xA2, 0xA3, 1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(file.UnmergedSegments().size(), 3u);
}

struct BadTextCase {
  const char *name;
  const char *fileName;
  std::string text;
};

class BadTextTest : public FileMngTest, public ::testing::WithParamInterface<BadTextCase> {};

// The single log line must be the only call, which also shows that the good load before it was
// silent.
TEST_P(BadTextTest, DoesNotLoadAndSaysSo) {
  const BadTextCase &c = GetParam();
  // A good file first: a failed load must not leave it behind.
  ASSERT_TRUE(Open("good.hex", HexRecord(0, 0, {1, 2, 3})));
  EXPECT_FALSE(Open(c.fileName, c.text));
  EXPECT_EQ(ui.Calls(), Calls{kEmptyOrCorrupted});
  EXPECT_FALSE(file.IsLoaded());
  EXPECT_TRUE(file.Segments().empty());
  EXPECT_TRUE(file.UnmergedSegments().empty());
  EXPECT_TRUE(file.Image().empty());
  EXPECT_EQ(file.ImageSize(), 0u);
}

// S1020000FD has a correct checksum and fails on its count, because two address bytes and a
// checksum need at least 3. Three bytes at 0xFFFFFFFE end one past 4 GB. The junk string states
// its length, 14, because it holds zero bytes. Plain text, an empty file and empty records contain
// no bad record, yet they give no data and so fail too.
INSTANTIATE_TEST_SUITE_P(
    Files, BadTextTest,
    ::testing::Values(
        BadTextCase{"checksum_error_in_last_line", "a.hex", HexRecord(0, 0, {1}) + ":0100010002FD\n"},
        BadTextCase{"later_line_without_s", "a.srec", SRecord('1', 0, 2, {1}) + "# note\n" + SRecord('1', 1, 2, {2})},
        BadTextCase{"truncated_record", "a.hex", HexRecord(0, 0, {1}) + ":10000100AABB\n"},
        BadTextCase{"bad_digit", "a.s19", "S1040000AZ51\n"},
        BadTextCase{"bad_count", "a.s19", "S1020000FD\n"},
        BadTextCase{"address_past_the_top", "a.s19", SRecord('3', 0xFFFFFFFE, 4, {1, 2, 3})},
        BadTextCase{"unknown_record_type", "a.hex", HexRecord(7, 0, {})},
        BadTextCase{"binary_junk", "a.hex", std::string("\x7f" "ELF\x01\x01\x00\n:\xff\xfe\x00\x01\n", 14)},
        BadTextCase{"empty_file", "a.hex", ""},
        BadTextCase{"only_text", "a.srec", "hello\nworld\n"},
        BadTextCase{"only_empty_records", "a.hex", HexRecord(0, 0, {}) + HexRecord(0, 0x10, {}) + ":00000001FF\n"},
        BadTextCase{"only_empty_s_records", "a.s19", SRecord('1', 0, 2, {}) + "S9030000FC\n"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(FileMngTest, FiveByteBinaryIsPaddedToFourWithTheFillByte) {
  file.SetFillByte(0x00);
  ASSERT_TRUE(Open("boot.Bin", std::string("\x01\x02\x03\x04\x05", 5)));
  EXPECT_EQ(ui.Calls(), Calls{});
  EXPECT_TRUE(file.IsBinary());
  EXPECT_TRUE(file.IsLoaded());
  EXPECT_EQ(file.ImageSize(), 5u);
  // Binary images are rounded up to a multiple of 4, not 16: (5 + 3) & ~3 = 8.
  EXPECT_EQ(file.PaddedImageSize(), 8u);
  EXPECT_EQ(file.Image(), (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 0, 0, 0}));
  EXPECT_EQ(file.BaseAddress(), 0u);
  EXPECT_TRUE(file.Segments().empty());

  // A text file after it drops the binary flag and the image.
  ASSERT_TRUE(Open("next.hex", HexRecord(0, 0x20, {7})));
  EXPECT_FALSE(file.IsBinary());
  EXPECT_EQ(file.PaddedImageSize(), 16u);
  EXPECT_EQ(file.Image()[0], 7);
  EXPECT_EQ(file.Image()[1], 0x00);
}

struct BinaryFailure {
  const char *name;
  Calls calls;
};

// Each after a good load, which the failure must not leave behind.
TEST_F(FileMngTest, BinaryFailuresAndUnknownExtensions) {
  std::filesystem::create_directory(folder / "folder.bin");
  WriteFile(folder / "empty.bin", "");
  WriteFile(folder / "notes.txt", "text");
  WriteFile(folder / "noext", "text");
  WriteFile(folder / "good.hex", HexRecord(0, 0, {1}));
  // A sparse file one byte longer than the 32-bit image size can hold once rounded up.
  WriteFile(folder / "huge.bin", "");
  // Rounding to 4 gives (0xFFFFFFFD + 3) & ~3 = 0x100000000, which needs 33 bits; 0xFFFFFFFC would
  // still fit. resize_file needs an existing file, hence the empty write before it.
  std::filesystem::resize_file(folder / "huge.bin", 0xFFFFFFFDull);
  const std::string unsupported = "This file type is not supported!\n Supported file type are bin, hex, s19 and srec.";
  const std::vector<BinaryFailure> cases = {
      {"folder.bin",
       {"box Error Can not open the selected file for reading!", "log 5 1 Can not open the selected file for reading!"}},
      {"empty.bin", {"box Warning Selected file is empty!", "log 4 1 Selected file is empty!"}},
      {"huge.bin",
       {"box Warning Cannot allocate memory", "log 4 1 Cannot allocate memory", "log 5 0 Failed to open file"}},
      {"notes.txt", {"box Error " + unsupported, "log 5 1 " + unsupported}},
      {"noext", {"box Error " + unsupported, "log 5 1 " + unsupported}},
  };
  for (const BinaryFailure &c : cases) {
    SCOPED_TRACE(c.name);
    // A new interface and manager for each case, so the compared calls hold nothing of the case
    // before.
    ScriptedUserInterface caseUi;
    CFileMng target(caseUi);
    ASSERT_TRUE(target.Open(folder / "good.hex"));
    EXPECT_FALSE(target.Open(folder / c.name));
    EXPECT_EQ(caseUi.Calls(), c.calls);
    EXPECT_FALSE(target.IsLoaded());
    EXPECT_TRUE(target.Image().empty());
  }
}

// A missing path leaves the manager's state alone and gives no message, so FileName still names
// the earlier file.
TEST_F(FileMngTest, MissingFileIsRefusedSilentlyAndKeepsTheLoadedOne) {
  ASSERT_TRUE(Open("good.srec", SRecord('1', 0, 2, {1})));
  EXPECT_FALSE(file.Open(folder / "gone.hex"));
  EXPECT_EQ(ui.Calls(), Calls{});
  EXPECT_TRUE(file.IsLoaded());
  EXPECT_EQ(file.FileName(), "good.srec");
}

TEST_F(FileMngTest, ConstructorLoadsAndReloadReadsTheFileAgain) {
  WriteFile(folder / "a.hex", HexRecord(0, 0, {1}));
  CFileMng loaded(ui, 0xFF, folder / "a.hex");
  EXPECT_TRUE(loaded.IsLoaded());
  EXPECT_EQ(loaded.ImageSize(), 1u);
  WriteFile(folder / "a.hex", HexRecord(0, 0, {1, 2, 3}));
  // Load takes no path: it reads the one given to the constructor again. The new data must replace
  // the old segment, not join it as a second one.
  ASSERT_TRUE(loaded.Load());
  EXPECT_EQ(loaded.ImageSize(), 3u);
  EXPECT_EQ(loaded.Segments().size(), 1u);
}

}  // namespace
