#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "loader/storage_info.h"

namespace {

using Record = std::array<std::uint8_t, 200>;

// Byte i holds i + 1: no byte is 0 and no two are alike, so a field read from the wrong offset
// reads another value, the name fills its 100 bytes and all ten sector entries count.
Record Counting() {
  Record r;
  for (std::size_t i = 0; i < r.size(); ++i) r[i] = static_cast<std::uint8_t>(i + 1);
  return r;
}

// The little-endian word the counting record holds at offset.
std::uint32_t CountingWord(std::size_t offset) {
  std::uint32_t word = 0;
  for (std::size_t i = 0; i < 4; ++i) word |= static_cast<std::uint32_t>(offset + i + 1) << (8 * i);
  return word;
}

std::string CountingName(std::size_t length) {
  std::string name;
  for (std::size_t i = 0; i < length; ++i) name += static_cast<char>(i + 1);
  return name;
}

// The first n sector entries of the counting record (the table starts at 120, 8 bytes an entry).
std::vector<StorageSectorRun> CountingSectors(std::size_t n) {
  std::vector<StorageSectorRun> runs;
  for (std::size_t k = 0; k < n; ++k) runs.push_back({CountingWord(120 + 8 * k), CountingWord(124 + 8 * k)});
  return runs;
}

TEST(StorageInfo, FieldsAreReadFromTheirOffsetsAndTheTablesEndWhereTheyShould) {
  struct Case {
    const char *what;
    std::vector<std::pair<std::size_t, std::uint8_t>> writes;  // bytes changed in the counting record
    std::string name;
    std::vector<StorageSectorRun> sectors;
  };
  const std::vector<Case> cases = {
      {"a 100-character name without NUL and ten entries without a zero count", {}, CountingName(100),
       CountingSectors(10)},
      {"a NUL after five characters, a zero count in the fourth entry",
       {{5, 0}, {144, 0}, {145, 0}, {146, 0}, {147, 0}}, CountingName(5), CountingSectors(3)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Record record = Counting();
    for (const auto &[offset, value] : c.writes) record[offset] = value;
    const StorageInfo info = StorageInfoFromBytes(record);
    EXPECT_EQ(info.bytes, record);
    EXPECT_EQ(info.device_name, c.name);
    EXPECT_EQ(info.device_type, 0x6665);  // bytes 100 and 101
    EXPECT_EQ(info.start_address, CountingWord(104));
    EXPECT_EQ(info.device_size, CountingWord(108));
    EXPECT_EQ(info.page_size, CountingWord(112));
    EXPECT_EQ(info.erase_value, 117);  // byte 116
    EXPECT_EQ(info.sectors, c.sectors);
  }
}

}  // namespace
