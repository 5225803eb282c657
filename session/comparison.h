// The two comparisons of the file commands, as computations: device memory against the loaded
// file, and the loaded file against a second one. They say which grid cells differ or lie in a
// range the other side lacks, where the first difference is, and which lines report the outcome;
// the window colours the cells and shows the lines.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "files/data_segment.h"

// A file as the comparisons see it: its segments in address order (a raw binary file is one
// segment at the start address it is compared at) and its name.
struct ComparedFile {
  std::string name;
  bool rawBinary = false;
  std::vector<_DataSegment> segments;

  std::uint64_t Size() const;    // bytes in all segments
  std::uint32_t Start() const;   // the first segment's address (0 for none)
};

// The largest file either comparison takes (device against file), and the size from which the
// two-file comparison refuses.
inline constexpr std::uint32_t kLargestComparedFile = 0x1FFFFF;
inline constexpr std::uint32_t kTwoFileLimit = 0x200000;
// Bytes of each segment whose differing cells are marked against the device; beyond them only
// the first difference is looked for.
inline constexpr std::uint32_t kMarkedSegmentBytes = 0x100000;

enum class CellMark { kDiffers, kMissing };

struct MarkedCell {
  std::uint64_t row;  // grid row, 1 the first data row
  int column;         // grid column, 1 the first value column
  CellMark mark;
  bool operator==(const MarkedCell &) const = default;
};

struct ComparisonLine {
  std::string text;
  int kind;
  bool box;
  bool operator==(const ComparisonLine &) const = default;
};

struct ComparisonResult {
  std::vector<MarkedCell> firstGrid;   // the Binary File grid
  std::vector<MarkedCell> secondGrid;  // the second file's grid (two files only)
  bool differs = false;
  std::uint32_t firstDifference = 0;   // the first file's address of the first differing unit
  std::vector<ComparisonLine> lines;   // in the order they are logged
  // For the synchronised selection: how far each side starts after the other.
  std::uint32_t firstOffset = 0, secondOffset = 0;
};

// The row a selection in one comparison grid selects in the other: the same row against the
// device; between two files, shifted by how far each starts after the other (offsets of the result).
std::uint64_t SyncedRow(std::uint64_t row, bool twoFiles, std::uint32_t selectedOffset, std::uint32_t otherOffset);

// The grid cell of a byte at position in a file laid out segment after segment, each segment
// starting on a new row.
MarkedCell CellOfPosition(const std::vector<_DataSegment> &segments, std::size_t segment, std::uint32_t offset,
                          int width, CellMark mark);

// Device memory against the file. device holds the device's bytes of every segment, packed one
// segment after the other in segment order; width is the data width (1, 2 or 4).
ComparisonResult CompareDeviceWithFile(const ComparedFile &file, const std::vector<std::uint8_t> &device, int width);

// The loaded file against a second one.
ComparisonResult CompareTwoFiles(const ComparedFile &first, const ComparedFile &second, int width);
