// What a memory view's grid shows, cell by cell, without Qt: the geometry for a data width, the
// texts of the header, address, value and ASCII cells, and their colours. A view shows one or more
// spans of bytes (a buffer read from the target, or the segments of a loaded file), each starting
// on a row of its own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "files/file_mng.h"

// Every view shows 16 bytes a row, whatever the data width.
inline constexpr std::uint32_t kBytesPerRow = 16;

struct Rgb {
  std::uint8_t red, green, blue;
  bool operator==(const Rgb &) const = default;
};

enum class ViewKind { kDevice, kExternal, kFile };

// One run of bytes at an address; the view does not own them.
struct ViewSpan {
  std::uint32_t address;
  const std::uint8_t *bytes;
  std::uint32_t size;
};

// The spans of a loaded file: a raw binary file from address 0, else its segments.
std::vector<ViewSpan> FileSpans(const CFileMng &file);

struct CellLook {
  std::string text;
  Rgb background;
  std::optional<Rgb> foreground;  // none: the grid's own text colour
};

class MemoryCells {
 public:
  // width: bytes per value, 1, 2 or 4.
  MemoryCells(ViewKind kind, std::vector<ViewSpan> spans, int width);

  ViewKind Kind() const { return kind_; }
  int Width() const { return width_; }
  int ColumnCount() const { return static_cast<int>(kBytesPerRow) / width_ + 2; }
  int AsciiColumn() const { return static_cast<int>(kBytesPerRow) / width_ + 1; }
  // The header row included.
  std::uint64_t RowCount() const { return 1 + rowsBefore_.back(); }
  static int ColumnWidth(int column, int width);
  bool SeveralSpans() const { return spans_.size() > 1; }

  // The span that owns data row r (r >= 1) and the row within it, from 0.
  struct RowPlace {
    std::size_t span;
    std::uint64_t rowInSpan;
  };
  std::optional<RowPlace> Locate(std::uint64_t row) const;
  // The byte offset within its span that value cell (row, column) starts at.
  std::optional<std::pair<std::size_t, std::uint32_t>> OffsetOf(std::uint64_t row, int column) const;

  // The grid cell (row, column) that shows address, found through the spans; nothing when no span
  // holds it.
  std::optional<std::pair<std::uint64_t, int>> CellOfAddress(std::uint32_t address) const;
  const std::vector<ViewSpan> &Spans() const { return spans_; }

  // Text and colours of cell (row, column); row 0 is the header, column 0 the addresses.
  CellLook Cell(std::uint64_t row, int column) const;

 private:
  std::string ValueText(const ViewSpan &span, std::uint32_t offset, std::uint32_t *count,
                        std::uint32_t *value) const;
  std::string AsciiText(const ViewSpan &span, std::uint64_t rowInSpan) const;

  ViewKind kind_;
  std::vector<ViewSpan> spans_;
  int width_;
  std::vector<std::uint64_t> rowsBefore_;  // data rows of the spans before each, and the total last
};

// A byte of memory as the ASCII column shows it, as UTF-8: the byte as a Windows-1252 character,
// "." below 32.
std::string AsciiOf(std::uint8_t byte);
