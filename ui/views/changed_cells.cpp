/*
 * Brings held up to date with a fresh read, cell by cell, and reports the offset of each cell it
 * had to copy.
 */
#include "ui/views/changed_cells.h"

#include <algorithm>
#include <cstring>

std::vector<std::uint32_t> CopyChangedCells(const std::uint8_t *fresh, std::uint8_t *held, std::uint32_t length,
                                            std::uint32_t offset, int width) {
  std::vector<std::uint32_t> changed;
  const std::uint32_t w = width == 1 || width == 2 ? static_cast<std::uint32_t>(width) : 4;  // as the grid
  for (std::uint32_t cell = 0; cell < length; cell += w) {
    // The last cell may be short: 10 bytes in cells of 4 are compared as 4, 4 and 2.
    const std::uint32_t count = std::min(w, length - cell);
    if (std::memcmp(fresh + cell, held + cell, count) == 0) continue;
    std::memcpy(held + cell, fresh + cell, count);
    changed.push_back(offset + cell);
  }
  return changed;
}
