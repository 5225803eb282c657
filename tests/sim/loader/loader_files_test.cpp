// The built flash loaders as files: the record and functions the program reads from them, where
// their code must run and whether it fits the device's RAM; and the checks that refuse a file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>

#include "common/little_endian.h"
#include "target/device_table.h"
#include "tests/sim/loader/loader_board.h"
#include "tests/support/temp_folder.h"

namespace {

using namespace loadertest;

constexpr std::uint32_t KB = 1024;
constexpr std::uint32_t MB = 1024 * KB;

std::vector<StorageSectorRun> Bank16(std::uint32_t big) { return {{4, 16 * KB}, {1, 64 * KB}, {big, 128 * KB}}; }
std::vector<StorageSectorRun> Join(std::vector<StorageSectorRun> a, const std::vector<StorageSectorRun> &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct LoaderFileCase {
  const char *file;
  std::uint16_t device;
  std::uint32_t flashSize;
  std::vector<StorageSectorRun> sectors;
  bool bankErase;
};

const std::vector<LoaderFileCase> &LoaderFiles() {
  static const std::vector<LoaderFileCase> cases = {
      {"0x413.qxldr", 0x413, 1 * MB, Bank16(7), false},
      {"0x419.qxldr", 0x419, 2 * MB, Join(Bank16(7), Bank16(7)), true},
      // Sectors 8 to 11 are the empty run the program leaves at the second bank's start.
      {"0x419_DB1M_On.qxldr", 0x419, 1 * MB, Join(Join(Bank16(7), {{4, 0}}), Bank16(3)), true},
      {"0x441.qxldr", 0x441, 1 * MB, Bank16(7), false},
      {"0x451.qxldr", 0x451, 2 * MB, {{4, 32 * KB}, {1, 128 * KB}, {7, 256 * KB}}, true},
      {"0x451_DB_On.qxldr", 0x451, 2 * MB, Join(Bank16(7), Bank16(7)), true},
      {"0x452.qxldr", 0x452, 512 * KB, Bank16(3), false},
      {"0x411.qxldr", 0x411, 1 * MB, Bank16(7), false},
      {"0x421.qxldr", 0x421, 512 * KB, Bank16(3), false},
      {"0x423.qxldr", 0x423, 256 * KB, Bank16(1), false},
      {"0x431.qxldr", 0x431, 512 * KB, Bank16(3), false},
      {"0x433.qxldr", 0x433, 512 * KB, Bank16(3), false},
      {"0x434.qxldr", 0x434, 2 * MB, Join(Bank16(7), Bank16(7)), true},
      {"0x434_DB1M_On.qxldr", 0x434, 1 * MB, Join(Join(Bank16(7), {{4, 0}}), Bank16(3)), true},
      {"0x449.qxldr", 0x449, 1 * MB, {{4, 32 * KB}, {1, 128 * KB}, {3, 256 * KB}}, false},
      {"0x458.qxldr", 0x458, 128 * KB, {{4, 16 * KB}, {1, 64 * KB}}, false},
      {"0x463.qxldr", 0x463, 1536 * KB, Bank16(11), false},
  };
  return cases;
}

TEST(FlashLoaderFiles, DescribeTheirFlashAndRunWhereTheProgramCopiesThem) {
  for (const LoaderFileCase &c : LoaderFiles()) {
    SCOPED_TRACE(c.file);
    LoaderImage image;
    LoaderFileError error;
    ASSERT_TRUE(ReadLoaderImage(FlashLoaderFile(c.file), image, error)) << error.message;

    const StorageInfo &s = image.storage;
    EXPECT_EQ(s.device_type, 1);  // MCU flash
    EXPECT_EQ(s.start_address, 0x08000000u);
    EXPECT_EQ(s.device_size, c.flashSize);
    EXPECT_EQ(s.erase_value, 0xFF);
    char id[8];
    std::snprintf(id, sizeof id, "0x%03X", static_cast<unsigned>(c.device));
    EXPECT_NE(s.device_name.find(id), std::string::npos) << s.device_name;
    EXPECT_EQ(s.sectors, c.sectors);
    // The table covers the flash; with the two 512-Kbyte banks only once the program has cut the
    // third run to 3 sectors.
    std::vector<StorageSectorRun> runs = s.sectors;
    if (std::string(c.file).ends_with("_DB1M_On.qxldr")) runs[2].count = 3;
    std::uint64_t covered = 0;
    for (const StorageSectorRun &run : runs) covered += std::uint64_t{run.count} * run.size;
    EXPECT_EQ(covered, c.flashSize);

    // One segment of code and data, linked where the program puts it.
    ASSERT_EQ(image.copied.size(), 1u);
    EXPECT_EQ(image.copied[0].address, 0x20000004u);
    const std::uint32_t codeEnd = 0x20000004u + image.CopiedSize();
    std::vector<std::string> expected = {"CheckSum", "Init", "MassErase", "SectorErase", "Verify", "Write", "WriteOB"};
    if (c.bankErase) expected.insert(expected.begin() + 1, {"EraseBank1", "EraseBank2"});
    std::vector<std::string> found;
    for (const auto &[name, address] : image.functions) {
      found.push_back(name);
      EXPECT_EQ(address & 1, 1u) << name << " is not a Thumb entry";
      EXPECT_GE(address, 0x20000004u) << name;
      EXPECT_LT(address, codeEnd) << name;
    }
    EXPECT_EQ(found, expected);

    // The full 1024-byte stack and the engine's own 548 bytes fit beside it.
    const DeviceRow *row = FindDeviceRow(c.device);
    ASSERT_NE(row, nullptr);
    RamLayout layout;
    ASSERT_EQ(PlanLoaderRam(c.device, 0x20000000, row->ram_size, image.CopiedSize(), layout), 0);
    EXPECT_EQ(layout.stackSize, 1024u);
    EXPECT_LE(image.CopiedSize() + 1024 + 548, row->ram_size);
  }
}

// Every loader the device table names, and the variants identification switches to, is built,
// runs where the program copies it and fits the RAM of each device that uses it.
TEST(FlashLoaderFiles, EveryLoaderTheDeviceTableNamesIsBuiltAndFits) {
  std::vector<std::pair<std::string, const DeviceRow *>> files;
  for (const DeviceRow &row : DeviceRows()) files.emplace_back(row.loader_file, &row);
  for (const auto &[variant, device] : {std::pair{"0x419_DB1M_On.qxldr", 0x419}, {"0x434_DB1M_On.qxldr", 0x434},
                                        {"0x451_DB_On.qxldr", 0x451}, {"0x413.qxldr", 0x419},
                                        {"0x413.qxldr", 0x434}, {"0x427.qxldr", 0x436}}) {
    files.emplace_back(variant, FindDeviceRow(static_cast<std::uint32_t>(device)));
  }
  for (const auto &[file, row] : files) {
    SCOPED_TRACE(file);
    LoaderImage image;
    LoaderFileError error;
    ASSERT_TRUE(ReadLoaderImage(FlashLoaderFile(file), image, error)) << error.message;
    ExpectFitsRam(image, *row);
    EXPECT_EQ(image.copied[0].address, row->ram_base.value_or(0x20000000) + 4);
  }
}

// The RAM a loader of S bytes leaves: the full stack up to Z - 1572 bytes, half of it up to
// Z - 1060, nothing beyond.
TEST(FlashLoaderFiles, RamLayoutFollowsTheLoaderSize) {
  constexpr std::uint32_t R = 0x20000000, Z = 0x8000;
  struct Case {
    std::uint32_t size;
    bool fits;
    std::uint32_t stack;
  };
  for (const Case c : {Case{1000, true, 1024}, Case{Z - 1572, true, 1024}, Case{Z - 1571, true, 512},
                       Case{Z - 1060, true, 512}, Case{Z - 1059, false, 0}}) {
    SCOPED_TRACE(c.size);
    RamLayout layout;
    ASSERT_EQ(PlanLoaderRam(0x413, R, Z, c.size, layout) == 0, c.fits);
    if (!c.fits) continue;
    EXPECT_EQ(layout.stackSize, c.stack);
    EXPECT_EQ(layout.stackTop, R + c.size + c.stack);
    EXPECT_EQ(layout.bufferAddress, layout.stackTop + 32);
    EXPECT_EQ(layout.bufferSize % 512, 0u);
    EXPECT_LE(layout.bufferAddress + layout.bufferSize, R + Z);
    EXPECT_GT(layout.bufferAddress + layout.bufferSize + 512, R + Z);
  }
}

// A copy of a built loader with some bytes changed.
std::vector<std::uint8_t> LoaderBytes() {
  const std::string text = ReadFile(FlashLoaderFile("0x413.qxldr"));
  return {text.begin(), text.end()};
}

// Renames a symbol of the symbol table in place (to a name of the same length). The linker shares
// string tails ("Init" is the end of another name), so the name is found through the symbol.
void Rename(std::vector<std::uint8_t> &file, const std::string &from, const std::string &to) {
  ASSERT_EQ(from.size(), to.size());
  const std::uint32_t sections = LoadLe32(&file[32]), entrySize = LoadLe16(&file[46]), count = LoadLe16(&file[48]);
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::size_t header = sections + i * entrySize;
    if (LoadLe32(&file[header + 4]) != 2 /* SHT_SYMTAB */) continue;
    const std::size_t symbols = LoadLe32(&file[header + 16]), size = LoadLe32(&file[header + 20]);
    const std::size_t strings = LoadLe32(&file[sections + LoadLe32(&file[header + 24]) * entrySize + 16]);
    for (std::size_t symbol = symbols; symbol < symbols + size; symbol += 16) {
      const std::size_t name = strings + LoadLe32(&file[symbol]);
      if (std::string(reinterpret_cast<const char *>(&file[name])) != from) continue;
      std::copy(to.begin(), to.end(), file.begin() + static_cast<long>(name));
      return;
    }
  }
  FAIL() << "no symbol " << from;
}

TEST(FlashLoaderFiles, FilesTheEngineWouldRefuseAreRefused) {
  struct Case {
    const char *what;
    std::function<void(std::vector<std::uint8_t> &)> damage;
    int error;
  };
  const std::vector<Case> cases = {
      {"a text file", [](auto &f) { f.assign({'I', 'n', 'i', 't', '\n'}); }, kFileNotAccessible},
      {"an empty file", [](auto &f) { f.clear(); }, kFileNotAccessible},
      {"a relocatable object", [](auto &f) { f[16] = 1; }, kNotExecutable},
      {"another machine", [](auto &f) { f[18] = 62; }, kNotArm},
      {"no StorageInfo", [](auto &f) { Rename(f, "StorageInfo", "StorageInfX"); }, kNoStorageInfo},
      {"Init spelt init", [](auto &f) { Rename(f, "Init", "init"); }, kMandatoryFunctionMissing},
      {"no Write", [](auto &f) { Rename(f, "Write", "Writ_"); }, kMandatoryFunctionMissing},
      {"no SectorErase", [](auto &f) { Rename(f, "SectorErase", "SectorErasX"); }, kMandatoryFunctionMissing},
  };
  TempFolder folder;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::uint8_t> bytes = LoaderBytes();
    ASSERT_GT(bytes.size(), 52u);
    c.damage(bytes);
    const std::filesystem::path path = folder / "damaged.qxldr";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    LoaderImage image;
    LoaderFileError error;
    EXPECT_FALSE(ReadLoaderImage(path, image, error));
    EXPECT_EQ(error.number, c.error) << error.message;
    EXPECT_FALSE(error.message.empty());
  }
  LoaderImage image;
  LoaderFileError error;
  EXPECT_FALSE(ReadLoaderImage(folder / "missing.qxldr", image, error));
  EXPECT_EQ(error.number, kFileNotAccessible);
}

}  // namespace
