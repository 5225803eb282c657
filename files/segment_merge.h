// Putting the segments of a record file in order: sorting by address and joining neighbours.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "files/data_segment.h"

// By start address; segments with the same start keep their order.
void SortSegments(std::vector<_DataSegment> &segments);

// True when MergeSegments would join or overlap anything in the sorted list.
bool NeedsMerge(const std::vector<_DataSegment> &sorted);

struct MergeResult {
  bool merged = false;           // some segments were joined
  bool overlap = false;          // two segments covered the same bytes
  std::uint64_t fillTotal = 0;   // sum of the values of the fill bytes put into gaps
};

// Joins segments of the sorted list less than 16 bytes apart, filling the gap with fillByte.
// Where two overlap, the bytes of the later one win. pump runs once per segment looked at.
MergeResult MergeSegments(std::vector<_DataSegment> &sorted, std::uint8_t fillByte,
                          const std::function<void()> &pump = {});
