// The layout of a programming run, worked out apart from the probe traffic: the unit each device
// programs in, a segment moved down to a unit boundary, the chunks of a segment with the sectors
// each one erases (a sector shared with the segment before is not erased again), and the text of
// the time a run took.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "loader/storage_info.h"

// Bytes a segment start and a chunk length are padded to: on the device's flash, and through an
// external loader.
std::uint32_t ProgramUnitOf(std::uint32_t deviceId);
std::uint32_t ExternalProgramUnitOf(std::uint32_t deviceId);

// A segment whose start lies on a unit boundary: lead bytes of the erased value come first.
struct AlignedSegment {
  std::uint32_t start = 0;
  std::vector<std::uint8_t> bytes;  // lead bytes, then the segment's own; not padded at the end
  std::uint32_t lead = 0;
  std::uint32_t trail = 0;  // pad bytes the last unit needs after the data
};

// alignStart: the start is moved down (a unit of 4 keeps system-area starts where they are).
AlignedSegment AlignSegment(std::uint32_t start, std::span<const std::uint8_t> data, std::uint32_t unit,
                            bool alignStart, std::uint8_t erasedByte);

struct ProgramChunk {
  std::uint32_t offset = 0;  // in the aligned segment
  std::uint32_t length = 0;  // bytes of the segment in the chunk
  std::uint32_t padded = 0;  // length rounded up to the unit
  bool erases = false;       // the chunk reaches sectors not erased yet
  std::uint32_t eraseFrom = 0, eraseTo = 0;  // first addresses of the first and last sector to erase
  std::uint32_t firstSector = 0, lastSector = 0;
  bool operator==(const ProgramChunk &) const = default;
};

// How a memory numbers its sectors for erasing.
struct SectorNumbering {
  StorageInfo info;
  bool dualBank1Mb = false;  // a 1-Mbyte device running as two banks
  bool halved = false;       // 0x470 in single-bank mode: pairs of the table's sectors are one page
};

// The chunks of size bytes at start, at most bufferSize (a multiple of unit) each. lastErased is the
// last sector the run erased so far (-1 for none) and becomes the segment's last sector.
std::vector<ProgramChunk> PlanProgramChunks(std::uint32_t start, std::uint32_t size, std::uint32_t bufferSize,
                                            std::uint32_t unit, SectorNumbering &numbering, std::int64_t &lastErased);

// "Memory programmed in %dmn and %ds and %dms." with a minute or more, else "Memory programmed in
// %ds and %dms.".
std::string ProgrammedTimeText(std::uint64_t elapsedMs);
