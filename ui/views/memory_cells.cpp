#include "ui/views/memory_cells.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr Rgb kDefault{255, 255, 250};
constexpr Rgb kMemoryValue{255, 250, 250};
constexpr Rgb kFileFixed{245, 222, 179};
constexpr Rgb kFileValue{253, 250, 240};
constexpr Rgb kGrey220{220, 220, 220};
constexpr Rgb kGrey245{245, 245, 245};
constexpr Rgb kOddSegmentValue{245, 245, 220};
constexpr Rgb kPastSegmentEnd{160, 160, 160};
constexpr Rgb kAllOnes{230, 230, 255};
constexpr Rgb kZero{230, 255, 230};
constexpr Rgb kBlack{0, 0, 0};

std::uint64_t RowsOf(std::uint32_t size) { return (std::uint64_t{size} + kBytesPerRow - 1) / kBytesPerRow; }

// The characters 0x80..0x9F of Windows-1252; the five it leaves undefined keep their own code.
constexpr char16_t kCp1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                      0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Writes one to three bytes, enough for codes up to 0xFFFF: 0x20AC becomes E2 82 AC.
void AppendUtf8(std::string &out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

std::string AsciiOf(std::uint8_t byte) {
  std::string out;
  if (byte < 32) {
    out = ".";
  } else if (byte >= 0x80 && byte < 0xA0) {
    AppendUtf8(out, kCp1252High[byte - 0x80]);
  } else {
    // Outside 0x80..0x9F a Windows-1252 byte equals its Unicode code, so it needs no table.
    AppendUtf8(out, byte);
  }
  return out;
}

MemoryCells::MemoryCells(ViewKind kind, std::vector<ViewSpan> spans, int width)
    : kind_(kind), spans_(std::move(spans)), width_(width == 1 || width == 2 ? width : 4) {
  // One entry more than there are spans: sizes 20 and 16 give 0, 2, 3. The final total makes
  // RowCount work even without spans, when just the header remains.
  rowsBefore_.reserve(spans_.size() + 1);
  std::uint64_t rows = 0;
  for (const ViewSpan &span : spans_) {
    rowsBefore_.push_back(rows);
    rows += RowsOf(span.size);
  }
  rowsBefore_.push_back(rows);
}

int MemoryCells::ColumnWidth(int column, int width) {
  if (column == 0) return 105;
  if (column == static_cast<int>(kBytesPerRow) / width + 1) return 1800;
  return width * 15 + 20;
}

// The search leaves out the total at the end, so it can't land past the last span. An empty span
// shares its start with the next one, and upper_bound passes over both, so the span that really
// has the row is chosen.
std::optional<MemoryCells::RowPlace> MemoryCells::Locate(std::uint64_t row) const {
  if (row == 0 || row >= RowCount()) return std::nullopt;
  const std::uint64_t dataRow = row - 1;
  // The last span that starts at or before the row.
  const auto next = std::upper_bound(rowsBefore_.begin(), rowsBefore_.end() - 1, dataRow);
  const std::size_t span = static_cast<std::size_t>(next - rowsBefore_.begin()) - 1;
  return RowPlace{span, dataRow - rowsBefore_[span]};
}

std::optional<std::pair<std::size_t, std::uint32_t>> MemoryCells::OffsetOf(std::uint64_t row, int column) const {
  const auto place = Locate(row);
  if (!place || column < 1 || column > static_cast<int>(kBytesPerRow) / width_) return std::nullopt;
  const std::uint64_t offset = place->rowInSpan * kBytesPerRow + std::uint64_t(column - 1) * width_;
  return std::make_pair(place->span, static_cast<std::uint32_t>(offset));
}

std::optional<std::pair<std::uint64_t, int>> MemoryCells::CellOfAddress(std::uint32_t address) const {
  for (std::size_t i = 0; i < spans_.size(); ++i) {
    const ViewSpan &span = spans_[i];
    if (address < span.address || std::uint64_t(address) >= std::uint64_t(span.address) + span.size) continue;
    const std::uint32_t offset = address - span.address;
    return std::make_pair(1 + rowsBefore_[i] + offset / kBytesPerRow, static_cast<int>(offset % kBytesPerRow) / width_ + 1);
  }
  return std::nullopt;
}

std::string MemoryCells::ValueText(const ViewSpan &span, std::uint32_t offset, std::uint32_t *count,
                                   std::uint32_t *value) const {
  *count = 0;
  *value = 0;
  if (offset >= span.size) return {};
  const std::uint32_t k = std::min<std::uint32_t>(width_, span.size - offset);
  // The lowest address is the least significant byte: 12 34 56 78 reads as 78563412. A cell cut
  // short by the span's end takes the bytes left and shows two digits for each.
  for (std::uint32_t i = 0; i < k; ++i) *value |= std::uint32_t{span.bytes[offset + i]} << (8 * i);
  *count = k;
  char text[12];
  std::snprintf(text, sizeof text, "%0*X", static_cast<int>(2 * k), *value);
  return text;
}

std::string MemoryCells::AsciiText(const ViewSpan &span, std::uint64_t rowInSpan) const {
  std::string text;
  text.reserve(40);
  const std::uint64_t start = rowInSpan * kBytesPerRow;
  for (std::uint64_t i = start; i < start + kBytesPerRow; ++i) {
    text += i < span.size ? AsciiOf(span.bytes[i]) : std::string(" ");
    text += ' ';
  }
  return text;
}

CellLook MemoryCells::Cell(std::uint64_t row, int column) const {
  const bool file = kind_ == ViewKind::kFile;
  const bool several = SeveralSpans();
  CellLook look{{}, kDefault, std::nullopt};
  const int ascii = AsciiColumn();

  if (row == 0) {
    if (file) look.background = several ? kGrey220 : kFileFixed;
    if (column == 0) {
      look.text = several ? "Address" : "     Address     ";
    } else if (column == ascii) {
      look.text = "ASCII";
    } else if (column > 0 && column < ascii) {
      char text[4];
      std::snprintf(text, sizeof text, "%01X", width_ * (column - 1));
      look.text = text;
    }
    return look;
  }
  const auto place = Locate(row);
  if (!place || column < 0 || column > ascii) return look;
  const ViewSpan &span = spans_[place->span];
  const bool oddSpan = place->span % 2 == 1;

  if (column == 0) {
    char text[12];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(span.address + place->rowInSpan * kBytesPerRow));
    look.text = text;
    if (file) look.background = several ? (oddSpan ? kGrey245 : kGrey220) : kFileFixed;
    return look;
  }
  if (column == ascii) {
    look.text = AsciiText(span, place->rowInSpan);
    if (file && several) look.background = kFileValue;
    return look;
  }

  const std::uint32_t offset = static_cast<std::uint32_t>(place->rowInSpan * kBytesPerRow + std::uint64_t(column - 1) * width_);
  std::uint32_t count = 0, value = 0;
  look.text = ValueText(span, offset, &count, &value);
  if (file && several) {
    if (count == 0) {
      look.background = kPastSegmentEnd;
      return look;
    }
    look.background = oddSpan ? kOddSegmentValue : kFileFixed;
    look.foreground = kBlack;
  } else {
    look.background = file ? kFileValue : kMemoryValue;
  }
  if (count > 0) {
    const std::uint32_t allOnes = count == 4 ? 0xFFFFFFFFu : (1u << (8 * count)) - 1;
    if (value == allOnes) look.background = kAllOnes;
    if (value == 0) look.background = kZero;
  }
  return look;
}

std::vector<ViewSpan> FileSpans(const CFileMng &file) {
  std::vector<ViewSpan> spans;
  if (file.IsBinary()) {
    spans.push_back({0, file.Image().data(), file.ImageSize()});
    return spans;
  }
  spans.reserve(file.Segments().size());
  for (const _DataSegment &segment : file.Segments()) spans.push_back({segment.start, segment.data.data(), segment.size});
  return spans;
}
