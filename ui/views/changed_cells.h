// Live update's comparison: what changed between the bytes a view holds and a fresh read of them.
#pragma once

#include <cstdint>
#include <vector>

// Compares fresh with held (length bytes each, starting at buffer offset offset, a row start) cell
// by cell; every cell of width bytes with a difference is copied whole into held. Returns the
// buffer offsets of the copied cells, in order.
std::vector<std::uint32_t> CopyChangedCells(const std::uint8_t *fresh, std::uint8_t *held, std::uint32_t length,
                                            std::uint32_t offset, int width);
