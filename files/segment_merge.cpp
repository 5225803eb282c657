#include "files/segment_merge.h"

#include <algorithm>

namespace {

// Gaps below this many bytes are filled; at this size and above the segments stay apart.
constexpr std::int64_t kMaxFilledGap = 15;

std::uint64_t EndOf(const _DataSegment &segment) { return std::uint64_t{segment.start} + segment.size; }

std::int64_t GapBetween(const _DataSegment &cur, const _DataSegment &next) {
  return static_cast<std::int64_t>(next.start) - static_cast<std::int64_t>(EndOf(cur));
}

}  // namespace

void SortSegments(std::vector<_DataSegment> &segments) {
  auto byStart = [](const _DataSegment &a, const _DataSegment &b) { return a.start < b.start; };
  // Files are nearly always in order already; that costs one pass.
  if (std::is_sorted(segments.begin(), segments.end(), byStart)) return;
  std::stable_sort(segments.begin(), segments.end(), byStart);
}

bool NeedsMerge(const std::vector<_DataSegment> &sorted) {
  for (std::size_t i = 1; i < sorted.size(); ++i) {
    if (GapBetween(sorted[i - 1], sorted[i]) <= kMaxFilledGap) return true;
  }
  return false;
}

MergeResult MergeSegments(std::vector<_DataSegment> &sorted, std::uint8_t fillByte,
                          const std::function<void()> &pump) {
  MergeResult result;
  if (sorted.empty()) return result;
  // Compacted in place: segments [0, kept) are the result, cur is the last of them.
  std::size_t kept = 1;
  for (std::size_t i = 1; i < sorted.size(); ++i) {
    if (pump) pump();
    _DataSegment &cur = sorted[kept - 1];
    _DataSegment &next = sorted[i];
    const std::int64_t gap = GapBetween(cur, next);
    const std::uint64_t newEnd = std::max(EndOf(cur), EndOf(next));
    // A joined segment must still have a size that fits its field.
    if (gap > kMaxFilledGap || newEnd - cur.start > UINT32_MAX) {
      if (kept != i) sorted[kept] = std::move(next);
      ++kept;
      continue;
    }
    const std::size_t newSize = static_cast<std::size_t>(newEnd - cur.start);
    const auto nextBytes = next.data.begin();
    cur.data.resize(cur.size);
    if (gap >= 0) {
      cur.data.insert(cur.data.end(), static_cast<std::size_t>(gap), fillByte);
      result.fillTotal += static_cast<std::uint64_t>(gap) * fillByte;
      cur.data.insert(cur.data.end(), nextBytes, nextBytes + next.size);
    } else {
      // next's bytes overwrite cur's where they overlap; what lies beyond cur is appended.
      result.overlap = true;
      const std::size_t offset = next.start - cur.start;
      const std::size_t inside = std::min<std::size_t>(next.size, cur.size - offset);
      std::copy(nextBytes, nextBytes + inside, cur.data.begin() + offset);
      cur.data.insert(cur.data.end(), nextBytes + inside, nextBytes + next.size);
    }
    cur.size = static_cast<std::uint32_t>(newSize);
    std::vector<std::uint8_t>().swap(next.data);  // free it now, not when the loop is done
    result.merged = true;
  }
  sorted.resize(kept);
  return result;
}
