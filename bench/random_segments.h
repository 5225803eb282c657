// Firmware images for the benchmarks that load files at full size: segments of random bytes, the
// same on every run.
#pragma once

#include <algorithm>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "files/data_segment.h"

// About 2.4 characters of HEX text per byte, a little less for S-records.
inline constexpr double kHexTextPerByte = 2.4;

// Segments of random bytes, a few Kbytes apart, adding up to about the given size of image.
inline std::vector<_DataSegment> RandomSegments(std::uint64_t imageBytes) {
  std::mt19937 random(1234);
  std::vector<_DataSegment> segments;
  std::uint64_t address = 0x08000000, total = 0;
  while (total < imageBytes) {
    _DataSegment s;
    s.start = static_cast<std::uint32_t>(address);
    s.size = static_cast<std::uint32_t>(std::min<std::uint64_t>(imageBytes - total, 1 << 20));
    s.data.resize(s.size);
    for (std::uint8_t &b : s.data) b = static_cast<std::uint8_t>(random());
    address += s.size + 4096;
    total += s.size;
    segments.push_back(std::move(s));
  }
  return segments;
}
