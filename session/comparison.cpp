#include "session/comparison.h"

#include <algorithm>

#include "common/text_format.h"

namespace {

// A file's bytes seen one after the other across its segments.
class Flat {
 public:
  explicit Flat(const ComparedFile &file) : file_(file) {
    std::uint64_t at = 0;
    for (const _DataSegment &s : file.segments) {
      starts_.push_back(at);
      at += s.size;
    }
    size_ = at;
  }
  std::uint64_t Size() const { return size_; }
  // The segment and the offset in it of a position.
  std::pair<std::size_t, std::uint32_t> Locate(std::uint64_t position) const {
    const auto it = std::upper_bound(starts_.begin(), starts_.end(), position);
    const std::size_t segment = static_cast<std::size_t>(it - starts_.begin()) - 1;
    return {segment, static_cast<std::uint32_t>(position - starts_[segment])};
  }
  std::uint8_t Byte(std::uint64_t position) const {
    const auto [segment, offset] = Locate(position);
    const _DataSegment &s = file_.segments[segment];
    return offset < s.data.size() ? s.data[offset] : 0;
  }
  std::uint32_t Address(std::uint64_t position) const {
    const auto [segment, offset] = Locate(position);
    return file_.segments[segment].start + offset;
  }
  MarkedCell Cell(std::uint64_t position, int width, CellMark mark) const {
    const auto [segment, offset] = Locate(position);
    return CellOfPosition(file_.segments, segment, offset, width, mark);
  }

 private:
  const ComparedFile &file_;
  std::vector<std::uint64_t> starts_;
  std::uint64_t size_ = 0;
};

std::string RangeLine(std::uint32_t from, std::uint32_t to, const std::string &other) {
  return FormatText("Address range [0x%08X 0x%08X] (purple colored) is not available in ", from, to) + "[" + other + "]";
}

}  // namespace

std::uint64_t ComparedFile::Size() const {
  std::uint64_t size = 0;
  for (const _DataSegment &s : segments) size += s.size;
  return size;
}

std::uint32_t ComparedFile::Start() const { return segments.empty() ? 0 : segments.front().start; }

std::uint64_t SyncedRow(std::uint64_t row, bool twoFiles, std::uint32_t selectedOffset, std::uint32_t otherOffset) {
  if (!twoFiles) return row;
  const std::int64_t shifted = static_cast<std::int64_t>(row) + selectedOffset / 16 - static_cast<std::int64_t>(otherOffset / 16);
  return shifted < 1 ? 1 : static_cast<std::uint64_t>(shifted);
}

MarkedCell CellOfPosition(const std::vector<_DataSegment> &segments, std::size_t segment, std::uint32_t offset,
                          int width, CellMark mark) {
  std::uint64_t grid = offset;
  for (std::size_t i = 0; i < segment; ++i) grid += (std::uint64_t{segments[i].size} + 15) / 16 * 16;
  return {grid / 16 + 1, static_cast<int>(grid % 16) / width + 1, mark};
}

ComparisonResult CompareDeviceWithFile(const ComparedFile &file, const std::vector<std::uint8_t> &device, int width) {
  ComparisonResult result;
  std::uint64_t position = 0;  // in the device buffer
  for (std::size_t s = 0; s < file.segments.size(); ++s) {
    const _DataSegment &segment = file.segments[s];
    const std::uint32_t size = std::min<std::uint64_t>(segment.size, segment.data.size());
    auto deviceByte = [&](std::uint64_t at) -> int { return at < device.size() ? device[at] : -1; };
    const std::uint32_t marked = std::min(size, kMarkedSegmentBytes);
    for (std::uint32_t offset = 0; offset < marked; offset += static_cast<std::uint32_t>(width)) {
      const std::uint32_t n = std::min<std::uint32_t>(static_cast<std::uint32_t>(width), size - offset);
      bool differs = false;
      for (std::uint32_t k = 0; k < n && !differs; ++k) differs = deviceByte(position + offset + k) != segment.data[offset + k];
      if (!differs) continue;
      result.firstGrid.push_back(CellOfPosition(file.segments, s, offset, width, CellMark::kDiffers));
      if (!result.differs) result.firstDifference = segment.start + offset;
      result.differs = true;
    }
    // The rest of a long segment is only looked at for a first difference.
    for (std::uint32_t offset = marked; offset < size && !result.differs; ++offset) {
      if (deviceByte(position + offset) != segment.data[offset]) {
        result.differs = true;
        result.firstDifference = segment.start + offset;
      }
    }
    position += segment.size;
  }
  if (result.differs) {
    result.lines.push_back(
        {FormatText("1st difference found @: 0x%08X\nAll the different data blocks are red colored.", result.firstDifference),
         5, true});
  } else {
    result.lines.push_back({"No difference found.\n This file is already downloaded.", 2, true});
  }
  return result;
}

ComparisonResult CompareTwoFiles(const ComparedFile &first, const ComparedFile &second, int width) {
  ComparisonResult result;
  const Flat a(first), b(second);
  const auto step = static_cast<std::uint64_t>(width);
  result.lines.push_back(
      {"Comparison: [" + first.name + FormatText("] with address range [0x%08X 0x%08X] Vs [", first.Start(),
                                             static_cast<std::uint32_t>(first.Start() + a.Size())) +
           second.name +
           FormatText("] with address range [0x%08X 0x%08X]", second.Start(),
                  static_cast<std::uint32_t>(second.Start() + b.Size())),
       1, false});
  if (a.Size() != b.Size()) result.lines.push_back({"The sizes of the two files are different!", 4, false});

  std::uint64_t c = 0, d = 0;
  bool unavailable = false;
  std::uint32_t firstUnavailable = 0;
  if (!first.rawBinary && !second.rawBinary && first.Start() != second.Start()) {
    result.lines.push_back({"The start addresses of the two files are different!", 4, false});
    // Leading bytes of one file below the other's start are missing there.
    auto lead = [&](const Flat &flat, const ComparedFile &file, std::uint32_t otherStart,
                    std::vector<MarkedCell> &grid, const std::string &otherName) {
      std::uint64_t count = 0;
      for (std::uint64_t p = 0; p < flat.Size() && flat.Address(p) < otherStart; p += step) {
        grid.push_back(flat.Cell(p, width, CellMark::kMissing));
        count = std::min(p + step, flat.Size());
      }
      result.lines.push_back(
          {RangeLine(file.Start(), static_cast<std::uint32_t>(file.Start() + count), otherName), 6, false});
      unavailable = true;
      firstUnavailable = file.Start();
      return count;
    };
    if (second.Start() > first.Start()) {
      c = lead(a, first, second.Start(), result.firstGrid, second.name);
      result.secondOffset = second.Start() - first.Start();
    } else {
      d = lead(b, second, first.Start(), result.secondGrid, first.name);
      result.firstOffset = first.Start() - second.Start();
    }
  }

  // Both from their common start, unit by unit, as far as both have bytes.
  const std::uint64_t common = std::min(a.Size() - std::min(c, a.Size()), b.Size() - std::min(d, b.Size()));
  for (std::uint64_t k = 0; k < common; k += step) {
    const std::uint64_t n = std::min(step, common - k);
    bool differs = false;
    for (std::uint64_t i = 0; i < n && !differs; ++i) differs = a.Byte(c + k + i) != b.Byte(d + k + i);
    if (!differs) continue;
    result.firstGrid.push_back(a.Cell(c + k, width, CellMark::kDiffers));
    if (!result.differs) result.firstDifference = a.Address(c + k);
    result.differs = true;
  }
  const std::uint64_t pa = c + common, pb = d + common;
  // What one file has beyond the other's end is missing there, from its first byte not compared;
  // a unit the end cut through is marked as missing too.
  auto tail = [&](const Flat &flat, std::uint64_t from, std::vector<MarkedCell> &grid, const std::string &otherName) {
    if (from >= flat.Size()) return;
    for (std::uint64_t p = from; p < flat.Size();) {
      grid.push_back(flat.Cell(p, width, CellMark::kMissing));
      const std::uint32_t offset = flat.Locate(p).second;
      p += step - offset % step;
    }
    const std::uint32_t start = flat.Address(from);
    result.lines.push_back(
        {RangeLine(start, static_cast<std::uint32_t>(start + (flat.Size() - from)), otherName), 6, false});
    if (!unavailable) firstUnavailable = start;
    unavailable = true;
  };
  tail(a, pa, result.firstGrid, second.name);
  tail(b, pb, result.secondGrid, first.name);

  if (result.differs) {
    result.lines.push_back({FormatText("1st difference found @: 0x%08X\nAll the different data blocks are red colored in ",
                                   result.firstDifference) +
                                "[" + first.name + "].",
                            5, true});
  } else if (unavailable) {
    result.lines.push_back({FormatText("1st difference found @: 0x%08X.", firstUnavailable), 5, true});
  } else {
    result.lines.push_back({"[" + first.name + "] and [" + second.name + "] have the same content.", 2, true});
  }
  return result;
}
