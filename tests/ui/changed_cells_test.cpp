// Live update's comparison: the cells that differ are copied whole and named by buffer offset.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "ui/views/changed_cells.h"

namespace {

TEST(ChangedCells, CopiesWholeDifferingCellsAndNamesTheirOffsets) {
  // 11 bytes compared at buffer offset 0x40: the last cell is partial for widths 2 and 4.
  constexpr std::uint32_t kLength = 11;
  struct Case {
    int width;
    std::vector<std::uint32_t> changedBytes;
    std::vector<std::uint32_t> offsets;
  };
  const Case cases[] = {
      {1, {1, 10}, {0x41, 0x4A}},
      {2, {1, 10}, {0x40, 0x4A}},
      {4, {1, 10}, {0x40, 0x48}},
      {4, {5, 6}, {0x44}},
      {2, {3, 4}, {0x42, 0x44}},
      {4, {}, {}},
      {0, {9}, {0x48}},  // an unknown width counts as 32 bits, as in the grid
  };
  for (const Case &c : cases) {
    std::vector<std::uint8_t> held(kLength + 1, 0x11);
    std::vector<std::uint8_t> fresh(kLength + 1, 0x11);
    for (std::uint32_t b : c.changedBytes) fresh[b] = 0xA0 + b;
    // The other bytes of a changed cell differ in the buffer but not in the read: still copied.
    for (std::uint32_t b : c.changedBytes) {
      const std::uint32_t w = c.width == 0 ? 4 : c.width;
      for (std::uint32_t i = b / w * w; i < std::min(b / w * w + w, kLength); ++i) {
        if (i != b) held[i] = 0x55;
      }
    }
    fresh[kLength] = 0x99;  // past the compared bytes: never copied

    const auto offsets = CopyChangedCells(fresh.data(), held.data(), kLength, 0x40, c.width);
    EXPECT_EQ(offsets, c.offsets) << "width " << c.width;
    EXPECT_TRUE(std::equal(fresh.begin(), fresh.begin() + kLength, held.begin())) << "width " << c.width;
    EXPECT_EQ(held[kLength], 0x11) << "width " << c.width;
  }
}

}  // namespace
