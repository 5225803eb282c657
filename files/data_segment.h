// One contiguous block of a firmware file: where it goes and its bytes.
#pragma once

#include <cstdint>
#include <vector>

struct _DataSegment {
  std::uint32_t start = 0;         // address of the first byte
  std::uint32_t size = 0;          // bytes in use
  std::vector<std::uint8_t> data;  // at least size bytes
};
