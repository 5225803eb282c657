// Little-endian values in byte buffers: how the probe's command blocks and answers, the target's
// memory and the stored records lay out every value wider than a byte.
#pragma once

#include <cstdint>

inline constexpr std::uint16_t LoadLe16(const std::uint8_t *p) {
  return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

inline constexpr std::uint32_t LoadLe32(const std::uint8_t *p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

inline constexpr void StoreLe16(std::uint8_t *p, std::uint16_t value) {
  p[0] = static_cast<std::uint8_t>(value);
  p[1] = static_cast<std::uint8_t>(value >> 8);
}

inline constexpr void StoreLe32(std::uint8_t *p, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(value >> (8 * i));
}
