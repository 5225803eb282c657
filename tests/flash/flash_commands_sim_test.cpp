// The flash commands against the simulated boards: erase chip and bank erases with the flash read
// back, their refusals on protected devices and their failures, the sector erase Apply in both
// modes, blank check, memory checksum, and disabling all protection, asked and quiet.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <numeric>
#include <thread>

#include "flash/protection_checks.h"
#include "tests/flash/flash_run.h"
#include "tests/support/test_pattern.h"

namespace {

constexpr std::uint32_t K = 1024;

// Writes a pattern at address through the writer and returns it.
std::vector<std::uint8_t> Program(FlashRun &run, std::uint32_t address, std::uint32_t size, std::uint32_t seed) {
  std::vector<std::uint8_t> bytes = TestPattern(size, seed);
  EXPECT_TRUE(run.Writer().WriteTargetRange(address, bytes.data(), size, false, {}));
  return bytes;
}

bool Erased(FlashRun &run, std::uint32_t address, std::uint32_t size) {
  const auto bytes = run.Read(address, size);
  return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0xFF; });
}

TEST(EraseCommands, EraseChipAsksErasesAndShowsTheFlash) {
  FlashRun run("device=0x413\npreset=blank");
  ASSERT_TRUE(run.connected);
  Program(run, 0x08000000, 64, 1);
  Program(run, 0x080E0000, 64, 2);

  run.ui.QueueAnswers({false});
  EXPECT_FALSE(run.Commands().EraseChip(run.view));
  EXPECT_FALSE(Erased(run, 0x08000000, 64));
  EXPECT_TRUE(run.view.calls.empty());  // declined before the target was held

  EXPECT_TRUE(run.Commands().EraseChip(run.view));
  EXPECT_TRUE(Erased(run, 0x08000000, 64));
  EXPECT_TRUE(Erased(run, 0x080E0000, 64));
  EXPECT_TRUE(run.Logged("Flash memory erased."));
  EXPECT_EQ(run.view.calls, (std::vector<std::string>{"hold", "show 134217728", "release"}));
  EXPECT_EQ(run.ui.Boxes().size(), 2u);  // the two questions

  // Quiet: nothing asked, nothing held or shown.
  run.view.calls.clear();
  run.ui.SetQuiet(true);
  Program(run, 0x08000000, 64, 3);
  EXPECT_TRUE(run.Commands().EraseChip(run.view));
  EXPECT_TRUE(Erased(run, 0x08000000, 64));
  EXPECT_TRUE(run.view.calls.empty());
  EXPECT_EQ(run.ui.Boxes().size(), 2u);
}

TEST(EraseCommands, EachBankErasesOnlyItself) {
  // Two banks of 1 Mbyte, through the loader of the whole 2 Mbytes.
  FlashRun run("device=0x419\nflash_kb=2048\npreset=blank\nsysword.0x1FFF7BF0=0x8000");
  ASSERT_TRUE(run.connected);
  Program(run, 0x08000000, 64, 1);
  const auto second = Program(run, 0x08100000, 64, 2);
  EXPECT_TRUE(run.Commands().EraseBank(1, run.view));
  EXPECT_TRUE(run.Logged("Bank1 Erased."));
  EXPECT_TRUE(Erased(run, 0x08000000, 64));
  EXPECT_EQ(run.Read(0x08100000, 64), second);
  EXPECT_TRUE(run.Commands().EraseBank(2, run.view));
  EXPECT_TRUE(run.Logged("Bank2 Erased."));
  EXPECT_TRUE(Erased(run, 0x08100000, 64));
  EXPECT_EQ(run.view.calls, (std::vector<std::string>{"hold", "reread", "release", "hold", "reread", "release"}));
}

TEST(EraseCommands, ABankEraseWithoutTheLoadersFunctionFails) {
  FlashRun run("device=0x410\npreset=blank");
  ASSERT_TRUE(run.connected);
  EXPECT_FALSE(run.Commands().EraseBank(2, run.view));
  EXPECT_TRUE(run.Logged("Can not erase flash bank2!"));
}

struct RefusalCase {
  const char *name;
  const char *board;
  const char *line;
};

void PrintTo(const RefusalCase &c, std::ostream *out) { *out << c.name; }

class ProtectedDevice : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(ProtectedDevice, IsRefusedBeforeAnyErase) {
  FlashRun run(GetParam().board);
  ASSERT_TRUE(run.connected);
  const std::uint32_t level = run.context.Options().ReadProtectionLevel();
  EXPECT_FALSE(run.Commands().EraseChip(run.view));
  EXPECT_FALSE(run.Commands().EraseBank(1, run.view));
  EXPECT_EQ(run.Texts(log_kind::kWarning), (std::vector<std::string>{GetParam().line, GetParam().line}));
  EXPECT_EQ(run.context.Options().ReadProtectionLevel(), level);
  EXPECT_FALSE(run.Logged("Flash memory erased."));
}

INSTANTIATE_TEST_SUITE_P(
    Protections, ProtectedDevice,
    ::testing::Values(RefusalCase{"ReadOut", "device=0x413\npreset=blank\noption.rdp=1", "Read out protection is activated"},
                      RefusalCase{"Write", "device=0x413\npreset=blank\noption.wrp=1", "Some flash pages are write protected!"},
                      RefusalCase{"SectorRead", "device=0x419\npreset=blank\noption.raw.OPTCR=0x8FFFAAED",
                                  "Some flash pages are read protected!"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(EraseCommands, AFailedEraseIsAFailure) {
  FlashRun run("device=0x413\npreset=blank");
  ASSERT_TRUE(run.connected);
  ASSERT_EQ(run.Control("fault.add => erase_error:0 0").rfind("OK", 0), 0u);
  EXPECT_FALSE(run.Commands().EraseChip(run.view));
  EXPECT_TRUE(run.Logged("Error occured during flash mass erase!"));
  EXPECT_FALSE(run.Logged("Flash memory erased."));
}

TEST(EraseCommands, ABoardLostMidEraseIsAFailure) {
  FlashRun run("device=0x413\npreset=blank");
  ASSERT_TRUE(run.connected);
  run.Engine().State().limits.longRunning = 20;
  // The erase never finishes, and the board is pulled while the program waits for it.
  ASSERT_EQ(run.Control("fault.add => busy_stuck:erase 0").rfind("OK", 0), 0u);
  std::jthread pull([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    run.Control("board.detach Probe1");
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(run.Commands().EraseChip(run.view));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
  EXPECT_TRUE(run.Logged("Error occured during flash mass erase!"));
  EXPECT_FALSE(run.Logged("Flash memory erased."));
  EXPECT_EQ(run.view.calls.back(), "release");
}

TEST(SectorErase, TickedSectorsAndDataBanksAreErased) {
  FlashRun run("device=0x413\npreset=blank");
  ASSERT_TRUE(run.connected);
  const auto rows = run.Commands().SectorEraseRows({});
  ASSERT_EQ(rows.size(), 12u);
  EXPECT_EQ(rows[5].label, "Sector 5");
  const auto kept = Program(run, 0x08000000, 64, 1);
  Program(run, 0x08004000, 64, 2);
  Program(run, 0x08020000, 64, 3);
  std::vector<bool> ticked(rows.size());
  ticked[1] = ticked[5] = true;
  EXPECT_TRUE(run.Commands().ApplySectorErase({}, rows, ticked, run.view));
  EXPECT_EQ(run.Read(0x08000000, 64), kept);
  EXPECT_TRUE(Erased(run, 0x08004000, 64));
  EXPECT_TRUE(Erased(run, 0x08020000, 64));
  EXPECT_TRUE(run.Logged("Flash sector 1 @0x08004000 erased."));
  EXPECT_TRUE(run.Logged("Flash sector 5 @0x08020000 erased."));
  EXPECT_EQ(run.view.calls, std::vector<std::string>{"reread"});
}

TEST(SectorErase, PagesAndTheDataMemoryOfAPecrDevice) {
  FlashRun run("device=0x436\npreset=blank");
  ASSERT_TRUE(run.connected);
  const DeviceParameters &device = run.Target().Device();
  const auto rows = run.Commands().SectorEraseRows({});
  ASSERT_EQ(rows.size(), device.page_count + 2);
  EXPECT_EQ(rows[device.page_count].label, "Data Memory (Bank1)");
  const auto page0 = Program(run, 0x08000000, 16, 1);
  Program(run, 0x08000100, 16, 2);
  Program(run, device.eeprom.base, 16, 3);
  Program(run, device.eeprom.second_base, 16, 4);
  std::vector<bool> ticked(rows.size());
  ticked[1] = ticked[device.page_count] = ticked[device.page_count + 1] = true;
  run.view.deviceShown = false;
  EXPECT_TRUE(run.Commands().ApplySectorErase({}, rows, ticked, run.view));
  EXPECT_EQ(run.Read(0x08000000, 16), page0);
  EXPECT_EQ(run.Read(0x08000100, 16), std::vector<std::uint8_t>(16, 0));  // this flash erases to 0
  EXPECT_EQ(run.Read(device.eeprom.base, 16), std::vector<std::uint8_t>(16, 0));
  EXPECT_EQ(run.Read(device.eeprom.second_base, 16), std::vector<std::uint8_t>(16, 0));
  EXPECT_TRUE(run.Logged("Flash page 1 @0x08000100 erased."));
  EXPECT_TRUE(run.Logged("Data memory 1 erased."));
  EXPECT_TRUE(run.Logged("Data memory 2 erased."));
  EXPECT_TRUE(run.view.calls.empty());
}

TEST(SectorErase, ReadOutProtectionKeepsTheDialogOpen) {
  FlashRun run("device=0x413\npreset=blank\noption.rdp=1");
  ASSERT_TRUE(run.connected);
  const auto rows = run.Commands().SectorEraseRows({});
  EXPECT_FALSE(run.Commands().ApplySectorErase({}, rows, std::vector<bool>(rows.size(), true), run.view));
  EXPECT_EQ(run.Texts(log_kind::kError), std::vector<std::string>{"Read out protection is activated"});
}

TEST(SectorErase, ExternalSectorsThroughTheirLoader) {
  FlashRun run("device=0x413\npreset=blank\nexternal=NOR");
  ASSERT_TRUE(run.connected);
  run.Select({"SimBoard_NOR.qxldr"});
  ASSERT_EQ(run.context.ExternalLoaders().Size(), 1u);
  const SectorEraseTarget nor{true, 0};
  const auto rows = run.Commands().SectorEraseRows(nor);
  ASSERT_EQ(rows.size(), 128u);
  const std::uint32_t base = rows[0].address;
  const auto first = Program(run, base, 64, 1);
  Program(run, rows[2].address, 64, 2);
  std::vector<bool> ticked(rows.size());
  ticked[2] = true;
  run.view.externalExists = true;
  EXPECT_TRUE(run.Commands().ApplySectorErase(nor, rows, ticked, run.view));
  EXPECT_TRUE(run.Logged("External memory sector 2 erased."));
  std::vector<std::uint8_t> back(64);
  ASSERT_EQ(run.Engine().ReadThroughLoader(rows[2].address, 64, back.data(), false, false, {}, false), status::kOk);
  EXPECT_EQ(back, std::vector<std::uint8_t>(64, 0xFF));
  ASSERT_EQ(run.Engine().ReadThroughLoader(base, 64, back.data(), false, false, {}, false), status::kOk);
  EXPECT_EQ(back, first);
  EXPECT_EQ(run.view.calls, std::vector<std::string>{"external " + std::to_string(base) + " 8192"});
}

TEST(BlankCheck, ErasedAndProgrammedFlash) {
  FlashRun run("device=0x413\npreset=blank\nflash_kb=64");
  ASSERT_TRUE(run.connected);
  EXPECT_TRUE(run.Commands().BlankCheck(run.view));
  EXPECT_TRUE(run.Logged("Flash memory is blank."));
  const std::uint8_t zero = 0;
  ASSERT_TRUE(run.Writer().WriteTargetRange(0x0800A006, &zero, 1, false, {}));
  EXPECT_FALSE(run.Commands().BlankCheck(run.view));
  EXPECT_TRUE(run.Logged("Blanck check failed at 0x0800A004."));
  EXPECT_EQ(run.ui.Boxes().size(), 2u);
}

std::string ChecksumLine(std::uint32_t address, std::uint32_t size, std::uint32_t sum) {
  char line[80];
  std::snprintf(line, sizeof line, "[0x%08X:0x%08X] Memory Checksum: 0x%08X ", address, address + size, sum);
  return line;
}

TEST(MemoryChecksum, FlashByItsLoaderAndRamOnTheHost) {
  FlashRun run("device=0x413\npreset=blank");
  ASSERT_TRUE(run.connected);
  const auto bytes = Program(run, 0x08000000, 0x100, 1);
  const std::uint32_t sum = std::accumulate(bytes.begin(), bytes.end(), 0u);
  run.view.address = 0x08000000;
  run.view.size = 0x100;
  EXPECT_TRUE(run.Commands().MemoryChecksum(run.view));
  EXPECT_TRUE(run.Logged(ChecksumLine(0x08000000, 0x100, sum))) << ChecksumLine(0x08000000, 0x100, sum);

  const std::uint8_t abc[] = {'a', 'b', 'c'};
  ASSERT_TRUE(run.Writer().WriteTargetRange(0x20001000, abc, 3, false, {}));
  run.view.address = 0x20001000;
  run.view.size = 3;
  EXPECT_TRUE(run.Commands().MemoryChecksum(run.view));
  EXPECT_TRUE(run.Logged(ChecksumLine(0x20001000, 3, 0x126)));
  EXPECT_EQ(run.view.calls.front(), "hold");
}

TEST(DisableAllProtection, WriteProtectionIsLifted) {
  FlashRun run("device=0x413\npreset=blank\noption.wrp=3");
  ASSERT_TRUE(run.connected);
  const auto kept = Program(run, 0x08010000, 64, 1);
  run.Commands().DisableAllProtection(run.view);
  EXPECT_TRUE(run.Logged("Flash protection disabled."));
  EXPECT_TRUE(run.context.Protection().State().restoreWrp);
  OB_STRUCT record{};
  run.context.Options().ReadOptionBytes(record);
  EXPECT_FALSE(IsWriteProtected(record, run.Target().Device()));
  EXPECT_EQ(run.Read(0x08010000, 64), kept);  // lifting write protection erases nothing
  run.Commands().DisableAllProtection(run.view);
  EXPECT_TRUE(run.Logged("Flash is not protected. No protection to disable."));
}

TEST(DisableAllProtection, ReadOutProtectionIsAskedFirst) {
  FlashRun run("device=0x413\npreset=blank\noption.rdp=1");
  ASSERT_TRUE(run.connected);
  run.ui.QueueAnswers({false});
  run.Commands().DisableAllProtection(run.view);
  EXPECT_EQ(run.context.Options().ReadProtectionLevel(), 1u);  // declined: nothing changed
  ASSERT_EQ(run.ui.Boxes().size(), 1u);
  EXPECT_EQ(run.ui.Boxes()[0].text, "Do you want to erase the flash?");

  run.Commands().DisableAllProtection(run.view);
  EXPECT_EQ(run.context.Options().ReadProtectionLevel(), 0u);
  EXPECT_TRUE(run.Logged("Flash erased."));
  EXPECT_TRUE(run.Logged("Flash protection disabled."));
  EXPECT_EQ(run.ui.Boxes().size(), 2u);
}

TEST(DisableAllProtection, QuietAsksNothing) {
  FlashRun run("device=0x413\npreset=blank\noption.rdp=1");
  ASSERT_TRUE(run.connected);
  run.ui.SetQuiet(true);
  run.Commands().DisableAllProtection(run.view);
  EXPECT_EQ(run.context.Options().ReadProtectionLevel(), 0u);
  EXPECT_TRUE(run.Logged("Read out protection is activated.\nIt will be disabled."));
  EXPECT_TRUE(run.Logged("Flash protection disabled."));
  EXPECT_TRUE(run.ui.Boxes().empty());
}

// A HEX file of four bytes at the given upper address half.
std::filesystem::path HexFile(const TempFolder &folder, const char *extendedAddressRecord) {
  const auto path = folder.Path() / "four.hex";
  std::ofstream(path) << extendedAddressRecord << "\n:0400000001020304F2\n:00000001FF\n";
  return path;
}

TEST(ProtectionRemoval, OnlyTheSectorsAFileTouchesCount) {
  // Sector-protection mode with sector 0 read-protected only.
  FlashRun run("device=0x419\npreset=blank\nsysword.0x1FFF7BF0=0x8000\noption.raw.OPTCR=0x8001AAED");
  ASSERT_TRUE(run.connected);
  TempFolder files;
  CFileMng &file = run.context.LoadedFile();
  ProtectionRemoval &removal = run.context.Protection();
  OB_STRUCT record{};
  run.context.Options().ReadOptionBytes(record);
  ASSERT_EQ(record.SPRMOD, 1);

  ASSERT_TRUE(file.Open(HexFile(files, ":020000040802F0")));  // sector 5
  EXPECT_TRUE(removal.RemoveSectorReadProtection(file, record, true, 0));
  EXPECT_TRUE(run.ui.Boxes().empty());

  ASSERT_TRUE(file.Open(HexFile(files, ":020000040800F2")));  // sector 0
  run.ui.QueueAnswers({false});
  EXPECT_FALSE(removal.PrepareProtection(file, record, true, true, 0));
  ASSERT_EQ(run.ui.Boxes().size(), 1u);
  run.context.Options().ReadOptionBytes(record);
  EXPECT_EQ(record.SPRMOD, 1);  // declined: nothing written

  EXPECT_TRUE(removal.PrepareProtection(file, record, true, true, 0));
  EXPECT_TRUE(run.Logged("Read protection disabled."));
  run.context.Options().ReadOptionBytes(record);
  EXPECT_EQ(record.SPRMOD, 0);
  EXPECT_FALSE(IsReadProtected(record, -1, run.Target().Device()));
  EXPECT_EQ(removal.State().saved.SPRMOD, 1);
}

}  // namespace
