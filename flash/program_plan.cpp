#include "flash/program_plan.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "loader/sector_map.h"

namespace {

constexpr std::uint32_t kEightByteUnit[] = {0x415, 0x435, 0x461, 0x462, 0x470, 0x460, 0x495};

std::uint32_t SectorOf(std::uint32_t address, SectorNumbering &n) {
  if (n.dualBank1Mb) SectorStart(1, n.info, true);  // the two banks' numbering before the lookup
  const std::uint32_t s = SectorIndexOf(address, n.info);
  return n.halved ? s / 2 : s;
}

std::uint32_t SectorAddress(std::uint32_t sector, SectorNumbering &n) {
  const std::uint32_t start = SectorStart(sector, n.info, n.dualBank1Mb);
  return n.halved ? start + sector * 4096 : start;
}

}  // namespace

std::uint32_t ProgramUnitOf(std::uint32_t deviceId) {
  if (deviceId == 0x450) return 32;
  return std::find(std::begin(kEightByteUnit), std::end(kEightByteUnit), deviceId) != std::end(kEightByteUnit) ? 8 : 4;
}

std::uint32_t ExternalProgramUnitOf(std::uint32_t deviceId) { return deviceId == 0x415 || deviceId == 0x461 ? 8 : 4; }

AlignedSegment AlignSegment(std::uint32_t start, std::span<const std::uint8_t> data, std::uint32_t unit,
                            bool alignStart, std::uint8_t erasedByte) {
  AlignedSegment out;
  out.lead = alignStart ? start % unit : 0;
  out.start = start - out.lead;
  out.bytes.assign(out.lead, erasedByte);
  out.bytes.insert(out.bytes.end(), data.begin(), data.end());
  out.trail = static_cast<std::uint32_t>((unit - out.bytes.size() % unit) % unit);
  return out;
}

std::vector<ProgramChunk> PlanProgramChunks(std::uint32_t start, std::uint32_t size, std::uint32_t bufferSize,
                                            std::uint32_t unit, SectorNumbering &numbering, std::int64_t &lastErased) {
  std::vector<ProgramChunk> chunks;
  if (size == 0 || bufferSize == 0) return chunks;
  const std::uint32_t first = SectorOf(start, numbering);
  const std::uint32_t last = SectorOf(static_cast<std::uint32_t>(std::uint64_t{start} + size - 1), numbering);
  const bool firstNeedsErase = std::int64_t{first} > lastErased;
  const bool cutFirstChunk = !firstNeedsErase && first < last;
  lastErased = last;

  std::int64_t previous = -1;  // the last sector of the chunk before
  for (std::uint64_t o = 0; o < size;) {
    ProgramChunk c;
    c.offset = static_cast<std::uint32_t>(o);
    std::uint64_t w = std::min<std::uint64_t>(bufferSize, size - o);
    std::int64_t k = previous + 1;
    if (o == 0) {
      // The first sector was erased for the segment before: the first chunk ends where it does.
      if (cutFirstChunk) {
        const std::uint32_t next = SectorAddress(first + 1, numbering);
        if (next > start) w = std::min<std::uint64_t>(w, next - start);
      }
      k = firstNeedsErase ? first : std::int64_t{first} + 1;
    }
    c.length = static_cast<std::uint32_t>(w);
    c.padded = static_cast<std::uint32_t>((w + unit - 1) / unit * unit);
    const std::uint32_t z = SectorOf(static_cast<std::uint32_t>(std::uint64_t{start} + o + c.padded - 1), numbering);
    c.firstSector = static_cast<std::uint32_t>(std::max<std::int64_t>(k, 0));
    c.lastSector = z;
    c.erases = k <= std::int64_t{z};
    if (c.erases) {
      c.eraseFrom = SectorAddress(static_cast<std::uint32_t>(k), numbering);
      c.eraseTo = SectorAddress(z, numbering);
    }
    previous = std::max<std::int64_t>(previous, z);
    chunks.push_back(c);
    o += c.padded;
  }
  return chunks;
}

std::string ProgrammedTimeText(std::uint64_t elapsedMs) {
  const auto m = static_cast<unsigned long long>(elapsedMs / 60000);
  const auto s = static_cast<unsigned long long>((elapsedMs / 1000) % 60);
  const auto ms = static_cast<unsigned long long>(elapsedMs % 1000);
  char text[96];
  if (m > 0) {
    std::snprintf(text, sizeof text, "Memory programmed in %llumn and %llus and %llums.", m, s, ms);
  } else {
    std::snprintf(text, sizeof text, "Memory programmed in %llus and %llums.", s, ms);
  }
  return text;
}
