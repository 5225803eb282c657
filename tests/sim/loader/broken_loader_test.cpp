// The built broken loader files: each one the engine must refuse is refused with its loader error
// number, the record that is not where the engine looks is read as empty, and the functions that
// fail or never return do so through the breakpoint return and the time limit.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/sim/loader/loader_board.h"

namespace {

using namespace loadertest;

std::filesystem::path BrokenLoader(const std::string &name) {
  return std::filesystem::path(DRAVIL_BROKEN_LOADER_DIR) / name;
}

TEST(BrokenLoaderFiles, AreRefusedWithTheEngineErrorNumber) {
  struct Case {
    const char *file;
    int error;
    const char *reason;
  };
  for (const Case c : {Case{"not_elf.qxldr", kFileNotAccessible, "not an accessible ELF file"},
                       Case{"relocatable.qxldr", kNotExecutable, "not ET_EXEC"},
                       Case{"foreign_machine.qxldr", kNotArm, "not EM_ARM"},
                       Case{"stripped.qxldr", kNoStorageInfo, "no symbol StorageInfo"},
                       Case{"no_storage_info.qxldr", kNoStorageInfo, "no symbol StorageInfo"},
                       // No segment starts at the symbol: the file cannot say what it serves.
                       Case{"storage_info_inside_code.qxldr", kNoStorageInfo, "no StorageInfo segment"},
                       Case{"no_init.qxldr", kMandatoryFunctionMissing, "no function Init"},
                       Case{"no_write.qxldr", kMandatoryFunctionMissing, "Write or SectorErase missing"}}) {
    SCOPED_TRACE(c.file);
    ASSERT_TRUE(std::filesystem::exists(BrokenLoader(c.file)));
    LoaderImage image;
    LoaderFileError error;
    EXPECT_FALSE(ReadLoaderImage(BrokenLoader(c.file), image, error));
    EXPECT_EQ(error.number, c.error) << error.message;
    EXPECT_NE(error.message.find(c.file), std::string::npos) << error.message;
    EXPECT_NE(error.message.find(c.reason), std::string::npos) << error.message;
  }
  // The file they are all made from passes.
  LoaderImage image;
  LoaderFileError error;
  EXPECT_TRUE(ReadLoaderImage(BrokenLoader("misbehaving.qxldr"), image, error)) << error.message;
  EXPECT_EQ(image.storage.device_name, "Broken loader");
}

TEST(BrokenLoaderFiles, TooBigForTheRamIsRefusedBeforeAnythingIsWritten) {
  LoaderImage image;
  LoaderFileError error;
  ASSERT_TRUE(ReadLoaderImage(BrokenLoader("too_big.qxldr"), image, error)) << error.message;
  const DeviceRow *row = FindDeviceRow(0x413);
  ASSERT_NE(row, nullptr);
  EXPECT_GT(image.CopiedSize() + 512 + 548, row->ram_size);
  // The size alone refuses the loader: neither the breakpoint nor the buffer's zeros reach RAM.
  LoaderBoard board{"device=0x413\npreset=blank"};
  const ::testing::AssertionResult started = board.StartFile(BrokenLoader("too_big.qxldr"), 0x413);
  EXPECT_FALSE(started);
  EXPECT_NE(std::string(started.message()).find("loader error 9"), std::string::npos) << started.message();
  EXPECT_NE(board.Read(0x20000000, 2), (std::vector<std::uint8_t>{0x00, 0xBE}));
}

struct MisbehavingLoader : ::testing::Test {
  void SetUp() override { ASSERT_TRUE(board.Start(BrokenLoader("misbehaving.qxldr"), 0x413)); }
  LoaderBoard board{"device=0x413\npreset=blank"};
};

TEST_F(MisbehavingLoader, FailingWriteReturnsZeroThroughTheBreakpoint) {
  EXPECT_EQ(board.Call("Init", {1}).r0, 1u);
  const std::uint32_t buffer = board.Runner().Layout().bufferAddress;
  ASSERT_EQ(board.Runner().WriteBuffer(Pattern(512, 3)), status::kOk);
  EXPECT_EQ(board.Call("Write", {0x08000000, 512, buffer, 2}).r0, 0u);
  EXPECT_EQ(board.Read(0x08000000, 4), (std::vector<std::uint8_t>(4, 0xFF)));
}

TEST_F(MisbehavingLoader, NeverReturningEraseEndsWithTheTimeLimit) {
  // A limit of one second in place of the engine's 30; the engine then stops the loader.
  const CallResult r = board.Runner().Call("SectorErase", {0x08000000, 0x08000000, 2}, 1);
  EXPECT_EQ(r.status, status::kLoaderTimeout);
  EXPECT_EQ(r.coreState, kCoreRunning);
  int state = -1;
  EXPECT_EQ(board.Target().ReadCoreState(&state), status::kOk);
  EXPECT_EQ(state, kCoreHalted);
}

}  // namespace
