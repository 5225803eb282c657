// What the file commands say of the loaded file, over files the tests write, and where an open
// takes its path from.
#include "session/file_texts.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/scripted_user_interface.h"
#include "tests/support/temp_folder.h"

namespace {

struct FileTexts : ::testing::Test {
  std::filesystem::path Write(const char *name, const std::string &text) { return WriteFile(folder / name, text); }
  TempFolder folder;
  ScriptedUserInterface ui;
  CFileMng file{ui};
};

TEST_F(FileTexts, ABinaryFileItsChecksumTitleAndLines) {
  ASSERT_TRUE(file.Open(Write("abc.bin", "abc")));
  // The checksum is the plain sum of the bytes: 0x61 + 0x62 + 0x63 = 0x126.
  EXPECT_EQ(FileChecksum(file), 0x126u);
  EXPECT_EQ(FileViewTitle(file), "[abc.bin], File size: 3 Bytes");
  EXPECT_EQ(OpenedFileLines(file),
            (std::vector<std::string>{"[abc.bin] opened successfully.", "[abc.bin] checksum : 0x00000126 "}));
  EXPECT_EQ(CompareDeviceCaption(file), "Compare device memory with [abc.bin]");
  EXPECT_EQ(CompareFilesCaption(file), "Compare [abc.bin] with another file");
  // With no file loaded, the captions fall back to their general wording.
  file.Close();
  EXPECT_EQ(CompareDeviceCaption(file), "Compare device memory with a file");
  EXPECT_EQ(CompareFilesCaption(file), "Compare two files");
}

TEST_F(FileTexts, AHexFileOfTwoSegmentsNamesItsRanges) {
  // 4 bytes at 0x08000000 and 2 at 0x08000100.
  ASSERT_TRUE(file.Open(Write("two.hex", ":020000040800F2\r\n:0400000001020304F2\r\n:02010000AABB98\r\n"
                                         ":00000001FF\r\n")));
  ASSERT_EQ(file.Segments().size(), 2u);
  // The end of a range is the address after its last byte: 0x08000100 + 2 = 0x08000102. The title
  // runs from the first start to the last end and hides the gap, while the open line lists each
  // segment.
  EXPECT_EQ(FileViewTitle(file), "[two.hex], Address range: [0x08000000 0x08000102]");
  EXPECT_EQ(OpenedFileLines(file)[0],
            "[two.hex] opened successfully.\nAddress Ranges [0x08000000 0x08000004] [0x08000100 0x08000102] ");
  // Both segments count and the gap adds nothing: 1 + 2 + 3 + 4 = 0x0A, and 0xAA + 0xBB = 0x165,
  // which makes 0x16F.
  EXPECT_EQ(OpenedFileLines(file)[1], "[two.hex] checksum : 0x0000016F ");
}

// A given path wins even when the dialog is forced. Otherwise a forced dialog wins over the
// remembered path, and with nothing remembered the dialog is all that is left.
TEST(OpenPlan, WhereTheOpenTakesItsPath) {
  struct Case {
    bool given, firstPending, forceDialog, remembered;
    OpenSource source;
    // The dialog's text ends in two dots and the other in three, so the exact string matters.
    const char *text;
    // True only for a remembered path at the first open; a path that was given or picked in the
    // dialog does not set it.
    bool forget;
  };
  const Case cases[] = {
      {true, true, true, true, OpenSource::kGiven, "Reading File...", false},
      {false, true, false, true, OpenSource::kRemembered, "Reading File...", true},
      {false, false, false, true, OpenSource::kRemembered, "Reading File...", false},
      {false, true, true, true, OpenSource::kDialog, "Reading File..", false},  // Ctrl+O always asks
      {false, false, false, false, OpenSource::kDialog, "Reading File..", false},
  };
  for (const Case &c : cases) {
    const OpenPlan plan = PlanOpen(c.given, c.firstPending, c.forceDialog, c.remembered);
    EXPECT_EQ(plan.source, c.source);
    // Compares the characters, since equal texts may sit at different addresses.
    EXPECT_STREQ(plan.progressText, c.text);
    EXPECT_EQ(plan.forgetOnFailure, c.forget);
  }
}

}  // namespace
