// The external loaders shipped for the simulated boards' memories, and the fixtures made from their
// source: what each file tells the program about its memory, where it runs, and which functions it
// has.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/hw_xmem.h"
#include "tests/sim/loader/loader_board.h"

namespace {

using namespace loadertest;

// What one loader file is expected to say about its memory; the same row serves both RAM builds of
// the file.
struct ExternalFile {
  const char *file;
  const char *name;  // a part of DeviceName
  std::uint16_t type;
  std::uint32_t start, size, sector;
  std::vector<std::string> functions;
};

// Kept in alphabetical order, because ExpectFile compares the names in the order the image lists
// them.
const std::vector<std::string> kFlashFunctions = {"CheckSum", "Init", "MassErase", "SectorErase", "Verify", "Write"};

// Rows 0 and 1 are picked by index in the fixture test below. The SDRAM and EEPROM rows give the
// whole size as the sector, so one sector is expected of them.
const ExternalFile kShipped[] = {
    {"SimBoard_NOR", "NOR flash", 3, HW_XMEM_NOR_WINDOW, HW_XMEM_NOR_SIZE, HW_XMEM_NOR_SECTOR, kFlashFunctions},
    {"SimBoard_SerialNOR", "Serial NOR flash", 7, HW_XMEM_SERIAL_NOR_WINDOW, HW_XMEM_SERIAL_NOR_SIZE,
     HW_XMEM_SERIAL_NOR_SECTOR, {"BreakPoint", "CheckSum", "Init", "MassErase", "SectorErase", "Verify", "Write"}},
    {"SimBoard_SDRAM", "SDRAM", 9, HW_XMEM_SDRAM_WINDOW, HW_XMEM_SDRAM_SIZE, HW_XMEM_SDRAM_SIZE, {"Init"}},
    {"SimBoard_SerialFlash", "Serial flash", 7, 0, HW_XMEM_SERIAL_FLASH_SIZE, HW_XMEM_SERIAL_FLASH_SECTOR,
     {"Init", "MassErase", "Read", "SectorErase", "Write"}},
    {"SimBoard_EEPROM", "EEPROM", 10, HW_XMEM_EEPROM_START, HW_XMEM_EEPROM_SIZE, HW_XMEM_EEPROM_SIZE,
     {"Init", "Read", "Write"}},
};

// A failed ASSERT leaves only this function, so the caller goes on to its next file; the trace
// names the file that failed.
void ExpectFile(const std::filesystem::path &path, const ExternalFile &f, std::uint32_t codeAddress) {
  SCOPED_TRACE(path.filename().string());
  LoaderImage image;
  LoaderFileError error;
  ASSERT_TRUE(ReadLoaderImage(path, image, error)) << error.message;
  const StorageInfo &s = image.storage;
  EXPECT_NE(s.device_name.find(f.name), std::string::npos) << s.device_name;
  EXPECT_NE(s.device_name.find("simulated board"), std::string::npos) << s.device_name;
  EXPECT_EQ(s.device_type, f.type);
  EXPECT_EQ(s.start_address, f.start);
  EXPECT_EQ(s.device_size, f.size);
  EXPECT_EQ(s.page_size, 256u);
  EXPECT_EQ(s.erase_value, 0xFF);
  // A single run must cover the device, with size / sector equal sectors.
  EXPECT_EQ(s.sectors, (std::vector<StorageSectorRun>{{f.size / f.sector, f.sector}}));
  // Must hold before copied[0] is read.
  ASSERT_EQ(image.copied.size(), 1u);
  EXPECT_EQ(image.copied[0].address, codeAddress);
  std::vector<std::string> found;
  for (const auto &[name, address] : image.functions) {
    found.push_back(name);
    // Bit 0 of a function address selects Thumb state on a branch, the only state these cores run.
    EXPECT_EQ(address & 1, 1u) << name << " is not a Thumb entry";
  }
  EXPECT_EQ(found, f.functions);
}

TEST(ExternalLoaderFiles, EachDescribesItsMemoryAndRunsAtEitherRamBase) {
  for (const ExternalFile &f : kShipped) {
    // The code starts four bytes above the RAM base, 0x20000000 here and 0x24000000 for the _0x450
    // build.
    ExpectFile(ExternalLoaderFile(std::string(f.file) + ".qxldr"), f, 0x20000004);
    ExpectFile(ExternalLoaderFile(std::string(f.file) + "_0x450.qxldr"), f, 0x24000004);
  }
}

TEST(ExternalLoaderFiles, TheFixturesDifferFromTheShippedOnesOnlyWhereTheyMean) {
  const std::filesystem::path dir = std::filesystem::path(DRAVIL_BROKEN_LOADER_DIR) / "external";
  // A copy of the serial NOR row with only the name changed, so every other field must still match
  // the shipped file.
  ExternalFile second = kShipped[1];
  second.name = "second loader";
  ExpectFile(dir / "SecondSerialNOR.qxldr", second, 0x20000004);
  ExternalFile noMass = kShipped[0];
  noMass.functions = {"CheckSum", "Init", "SectorErase", "Verify", "Write"};
  ExpectFile(dir / "NorWithoutMassErase.qxldr", noMass, 0x20000004);
  // Its description equals the shipped NOR loader's in full, so nothing in the record or function
  // list gives the difference away.
  ExpectFile(dir / "NorFailing.qxldr", kShipped[0], 0x20000004);
}

}  // namespace
