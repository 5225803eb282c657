// Saving without the dialogs: the format a name asks for, what a view and the loaded file write,
// the refusal of a record file under a binary name, and a write that fails keeping the old file.
#include "session/file_save.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/scripted_user_interface.h"
#include "tests/support/temp_folder.h"

namespace {

struct FileSave : ::testing::Test {
  std::filesystem::path Put(const char *name, const std::string &text) { return WriteFile(folder / name, text); }
  TempFolder folder;
  ScriptedUserInterface ui;
};

// Only the last extension counts and its case does not, so "a.hex.bak" is binary. A name with no
// extension, or with an unknown one, is binary too.
TEST_F(FileSave, TheNameChoosesTheFormat) {
  for (const char *name : {"a.hex", "a.HEX", "a.srec", "a.S19"}) EXPECT_EQ(SaveFormatOf(name), SaveFormat::kRecords) << name;
  for (const char *name : {"a.bin", "a", "a.txt", "a.hex.bak"}) EXPECT_EQ(SaveFormatOf(name), SaveFormat::kBinary) << name;
}

TEST_F(FileSave, AViewIsOneSegmentAtItsBase) {
  const std::vector<std::uint8_t> bytes = {1, 2, 3, 4, 5};
  // The last argument limits the length: of the five bytes given, only the first four enter the
  // segment.
  const SaveContent content = ViewContent(bytes, 0x20000000, 4);
  ASSERT_EQ(content.segments.size(), 1u);
  EXPECT_EQ(content.segments[0].start, 0x20000000u);
  EXPECT_EQ(content.segments[0].data, (std::vector<std::uint8_t>{1, 2, 3, 4}));
  const std::filesystem::path hex = folder / "view.hex";
  ASSERT_TRUE(WriteSaveContent(hex, SaveFormat::kRecords, content));
  // Reading the file back shows that the base address went into the records, which the binary file
  // below cannot hold: it is just the four bytes.
  CFileMng back(ui);
  ASSERT_TRUE(back.Open(hex));
  EXPECT_EQ(back.Segments()[0].start, 0x20000000u);
  ASSERT_TRUE(WriteSaveContent(folder / "view.bin", SaveFormat::kBinary, content));
  EXPECT_EQ(ReadFile(folder / "view.bin"), std::string("\x01\x02\x03\x04"));
}

TEST_F(FileSave, TheLoadedFileKeepsItsSegmentsOrTakesAStartAddress) {
  CFileMng records(ui);
  // The first record sets the upper address half to 0x0800. The data records then put 4 bytes at
  // 0x08000000 and 2 at 0x08000100, and the gap between them makes two segments.
  ASSERT_TRUE(records.Open(Put("two.hex", ":020000040800F2\r\n:0400000001020304F2\r\n:02010000AABB98\r\n:00000001FF\r\n")));
  EXPECT_FALSE(NeedsStartAddress(records, SaveFormat::kRecords));
  const SaveContent all = FileContent(records, SaveFormat::kRecords, std::nullopt);
  EXPECT_EQ(all.segments.size(), 2u);
  ASSERT_TRUE(WriteSaveContent(folder / "two.s19", SaveFormat::kRecords, all));
  CFileMng back(ui);
  ASSERT_TRUE(back.Open(folder / "two.s19"));
  // The gap must survive the trip through the second file, so the segments may not be joined or
  // padded.
  EXPECT_EQ(back.Segments().size(), 2u);
  // A record file under a binary name is refused, and nothing is written.
  const SaveContent refused = FileContent(records, SaveFormat::kBinary, std::nullopt);
  EXPECT_TRUE(refused.refused);
  // Refused content must stop the write before the file is created, not leave an empty one behind.
  EXPECT_FALSE(WriteSaveContent(folder / "two.bin", SaveFormat::kBinary, refused));
  EXPECT_FALSE(std::filesystem::exists(folder / "two.bin"));

  CFileMng raw(ui);
  ASSERT_TRUE(raw.Open(Put("raw.bin", "abc")));
  // A raw file carries no address, so only the record format has to ask for one. The address given
  // then becomes the start of its single segment.
  EXPECT_TRUE(NeedsStartAddress(raw, SaveFormat::kRecords));
  EXPECT_FALSE(NeedsStartAddress(raw, SaveFormat::kBinary));
  const SaveContent placed = FileContent(raw, SaveFormat::kRecords, 0x08004000);
  ASSERT_EQ(placed.segments.size(), 1u);
  EXPECT_EQ(placed.segments[0].start, 0x08004000u);
}

TEST_F(FileSave, AWriteThatDoesNotFinishKeepsTheOldFile) {
  const std::filesystem::path old = Put("keep.hex", "the old file");
  // 300 bytes do not fit in one record, whose length field is a single byte, so the save has
  // several records to write.
  const SaveContent content = ViewContent(std::vector<std::uint8_t>(300, 7), 0x08000000, 300);
  // The callback answers false, which makes the save fail. The old content must then still be
  // under the name.
  EXPECT_FALSE(WriteSaveContent(old, SaveFormat::kRecords, content, [](const std::filesystem::path &) { return false; }));
  EXPECT_EQ(ReadFile(old), "the old file");
  // The folder "no" does not exist, and the save reports failure instead of creating it.
  EXPECT_FALSE(WriteSaveContent(folder / "no" / "such.hex", SaveFormat::kRecords, content));
  EXPECT_EQ(SaveFailedLine("/x/y.hex"), "Unable to save \"/x/y.hex\" !");
  EXPECT_EQ(SavedLine("/x/y.hex"), "File saved as /x/y.hex");
}

}  // namespace
