/*
 * Saves the memories of a simulated board into a temporary folder, builds a second instance over
 * the same folder and checks what it finds there. Kept() gives both instances the same device and
 * folder, which is what links them. For the damaged cases the stored file is altered between the
 * two. Problems are reported on stderr rather than thrown, so a test starts its capture before the
 * constructor that loads or the Save() that writes.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "common/little_endian.h"
#include "sim/board/demo_image.h"
#include "sim/board/hw_memories.h"
#include "sim/board/hw_state_file.h"
#include "tests/sim/board/fake_board_services.h"
#include "tests/support/temp_folder.h"

namespace sim {
namespace {

BoardOptions Kept(std::uint16_t device, const TempFolder &folder, const char *preset = "blank") {
  BoardOptions options = TestBoard::Options(device);
  options.preset = preset;
  options.stateFolder = folder.Path();
  return options;
}

// Binary mode keeps the bytes as given where text mode would translate line ends, and trunc drops
// a longer previous content, so the file holds exactly this string.
void WriteFile(const std::filesystem::path &path, const std::string &content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

TEST(StateFileTest, NonVolatileMemoriesComeBackAndRamDoesNot) {
  TempFolder folder;
  const BoardOptions options = Kept(0x436, folder);
  {
    // The scope ends this instance before the next one is built, so what the second one holds can
    // only come from the files.
    BoardMemories memories(*FindDeviceModel(0x436), options, false);
    std::memcpy(memories.Bytes(0x08000000, 4), "\x11\x22\x33\x44", 4);
    std::memcpy(memories.Bytes(0x08080000, 2), "\x55\x66", 2);  // data EEPROM
    std::memcpy(memories.Bytes(0x20000000, 1), "\x77", 1);
    memories.Save();
  }
  EXPECT_TRUE(std::filesystem::exists(StateFilePath(folder.Path(), "Board1", 0x436, "flash")));
  EXPECT_FALSE(std::filesystem::exists(StateFilePath(folder.Path(), "Board1", 0x436, "sram")));
  BoardMemories again(*FindDeviceModel(0x436), options, false);
  EXPECT_EQ(std::memcmp(again.Bytes(0x08000000, 4), "\x11\x22\x33\x44", 4), 0);
  EXPECT_EQ(std::memcmp(again.Bytes(0x08080000, 2), "\x55\x66", 2), 0);
  EXPECT_EQ(*again.Bytes(0x08000004, 1), 0x00) << "the rest of the flash as stored (erased to 0)";
  EXPECT_EQ(*again.Bytes(0x20000000, 1), BoardMemories::kPowerOnFill);
}

TEST(StateFileTest, StoredFlashWinsOverThePreset) {
  TempFolder folder;
  {
    TestBoard demo(Kept(0x413, folder, "demo"));
    demo.hardware.SaveState();
  }
  // The two boards differ in their preset alone, so the demo image's first word in this one shows
  // that stored flash replaces what "blank" would give.
  TestBoard blank(Kept(0x413, folder, "blank"));
  const FirmwareImage image = DemoImage(false);
  ASSERT_GE(image.size, 4u);
  const std::uint32_t first = LoadLe32(image.data);
  EXPECT_EQ(blank.Read(0x08000000), first) << "the board keeps its firmware";
}

TEST(StateFileTest, DamagedFilesAreReportedAndTheMemoryStartsFresh) {
  struct Case {
    const char *what;
    std::string content;  // replaces the file; empty: cut the stored file short
    const char *reason;
  };
  // The string in the third case needs its explicit length of 16, because its zero bytes would
  // otherwise end it early. It is an 8-byte signature and the length 0x10 in little-endian order,
  // followed by 16 bytes of content. "flip" is a marker, never written to the file.
  const Case cases[] = {
      {"foreign file", "hello", "is not a memory state file"},
      {"cut short", "", "bytes of content where its header says"},
      {"wrong size", std::string("VSIMNVM1\x10\x00\x00\x00\x00\x00\x00\x00", 16) + std::string(16, '\0'),
       "holds 16 bytes where the memory has"},
      {"flipped bit", "flip", "fails its checksum"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    const BoardOptions options = Kept(0x413, folder);
    const auto path = StateFilePath(folder.Path(), "Board1", 0x413, "otp");
    {
      BoardMemories memories(*FindDeviceModel(0x413), options, false);
      *memories.Bytes(0x1FFF7800, 1) = 0x12;
      memories.Save();
    }
    std::string stored = ReadFile(path);
    ASSERT_FALSE(stored.empty());
    if (c.content == "flip") {
      // Index 20 lies past the signature and length, so both still pass and the checksum has to
      // notice the change.
      stored[20] ^= 1;
      WriteFile(path, stored);
    } else if (c.content.empty()) {
      WriteFile(path, stored.substr(0, stored.size() / 2));
    } else {
      WriteFile(path, c.content);
    }
    testing::internal::CaptureStderr();
    // Loading happens in this constructor, so the capture has to be running already.
    BoardMemories memories(*FindDeviceModel(0x413), options, false);
    const std::string message = testing::internal::GetCapturedStderr();
    EXPECT_NE(message.find(path.string()), std::string::npos) << message;
    EXPECT_NE(message.find("otp"), std::string::npos) << message;
    EXPECT_NE(message.find(c.reason), std::string::npos) << message;
    EXPECT_EQ(*memories.Bytes(0x1FFF7800, 1), 0xFF) << "fresh";
    EXPECT_EQ(*memories.Bytes(0x08000000, 1), 0xFF) << "the other memories load as usual";
  }
}

TEST(StateFileTest, UnwritableFolderIsReportedNotFatal) {
  TempFolder folder;
  WriteFile(folder / "file", "x");
  BoardOptions options = Kept(0x413, folder);
  // A folder below a regular file cannot be created whatever the user's rights, so the failure
  // does not depend on permissions.
  options.stateFolder = folder / "file" / "below";
  BoardMemories memories(*FindDeviceModel(0x413), options, false);
  testing::internal::CaptureStderr();
  memories.Save();
  const std::string message = testing::internal::GetCapturedStderr();
  EXPECT_NE(message.find("its folder cannot be created"), std::string::npos) << message;
}

TEST(StateFileTest, NamesStayInsideTheFolder) {
  // Dots, slashes and spaces in the names become underscores: "../../" turns into six of them, so
  // no part can climb out of the folder. The device is written in hex.
  const auto path = StateFilePath("/state", "../../etc/Board 1", 0x9A8, "options bank 2");
  EXPECT_EQ(path.parent_path(), std::filesystem::path("/state"));
  EXPECT_EQ(path.filename().string(), "______etc_Board_1.9A8.options_bank_2.bin");
}

}  // namespace
}  // namespace sim
