// Memory view cells without Qt: geometry per width, texts at span ends and gaps, and colours.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <numeric>
#include <vector>

#include "ui/views/memory_cells.h"

namespace {

// Values wrap after 0xFF: 0x26 bytes from 0xF0 give F0 to FF and then 00 to 15.
std::vector<std::uint8_t> Counting(std::size_t n, std::uint8_t first = 0) {
  std::vector<std::uint8_t> bytes(n);
  std::iota(bytes.begin(), bytes.end(), first);
  return bytes;
}

TEST(MemoryCells, GeometryPerWidth) {
  const auto bytes = Counting(40);
  struct Case {
    int width, columns, ascii, valueWidth;
  };
  // A row shows 16 bytes, so there are 16 / width value columns between the address and the ASCII
  // column: 1 + 16 / 4 + 1 = 6 for words. The ASCII column is the last one, with index 5 there.
  for (const Case &c : {Case{1, 18, 17, 35}, Case{2, 10, 9, 50}, Case{4, 6, 5, 80}}) {
    MemoryCells cells(ViewKind::kDevice, {{0x20000000, bytes.data(), 40}}, c.width);
    EXPECT_EQ(cells.ColumnCount(), c.columns);
    EXPECT_EQ(cells.AsciiColumn(), c.ascii);
    EXPECT_EQ(cells.RowCount(), 4u);  // header and ceil(40 / 16)
    EXPECT_EQ(MemoryCells::ColumnWidth(0, c.width), 105);
    EXPECT_EQ(MemoryCells::ColumnWidth(1, c.width), c.valueWidth);
    EXPECT_EQ(MemoryCells::ColumnWidth(c.ascii, c.width), 1800);
  }
}

TEST(MemoryCells, HeaderAddressAndValueTexts) {
  const auto bytes = Counting(0x26, 0xF0);  // F0 F1 ... then 00 01 ...
  MemoryCells words(ViewKind::kDevice, {{0x08000000, bytes.data(), 0x26}}, 4);
  EXPECT_EQ(words.Cell(0, 0).text, "     Address     ");
  EXPECT_EQ(words.Cell(0, 1).text, "0");
  // The header of a value column is its byte offset in the row, in hex: the fourth word starts at
  // 3 * 4 = 12, shown as C.
  EXPECT_EQ(words.Cell(0, 4).text, "C");
  EXPECT_EQ(words.Cell(0, 5).text, "ASCII");
  EXPECT_EQ(words.Cell(1, 0).text, "0x08000000");
  EXPECT_EQ(words.Cell(3, 0).text, "0x08000020");
  // Values are little-endian: the bytes F0 F1 F2 F3 read as one word put the last byte first.
  EXPECT_EQ(words.Cell(1, 1).text, "F3F2F1F0");
  // 0x26 bytes: the last row holds 6, so a 4-byte value and a 2-byte remainder, then nothing.
  EXPECT_EQ(words.Cell(3, 1).text, "13121110");
  EXPECT_EQ(words.Cell(3, 2).text, "1514");
  EXPECT_EQ(words.Cell(3, 3).text, "");
  EXPECT_EQ(words.Cell(3, 4).text, "");

  MemoryCells halves(ViewKind::kDevice, {{0, bytes.data(), 3}}, 2);
  EXPECT_EQ(halves.Cell(0, 8).text, "E");
  EXPECT_EQ(halves.Cell(1, 1).text, "F1F0");
  EXPECT_EQ(halves.Cell(1, 2).text, "F2");
  MemoryCells threeLeft(ViewKind::kDevice, {{0, bytes.data(), 7}}, 4);
  // Seven bytes leave three for the second word. They are shown as six digits, without zeros that
  // would pass for data.
  EXPECT_EQ(threeLeft.Cell(1, 2).text, "F6F5F4");
  MemoryCells single(ViewKind::kDevice, {{0, bytes.data(), 1}}, 1);
  EXPECT_EQ(single.Cell(1, 1).text, "F0");
  EXPECT_EQ(single.Cell(1, 2).text, "");
}

TEST(MemoryCells, AsciiColumn) {
  const std::vector<std::uint8_t> bytes = {'A', 0x0A, 0x7F, 0xA5, 0x80, 0x1F, ' ', 'z'};
  MemoryCells cells(ViewKind::kDevice, {{0, bytes.data(), 8}}, 1);
  // Each byte gives its character and a space. Control codes 0x0A and 0x1F become dots, while 0x7F
  // goes through as it is. From 0x80 on the text is UTF-8 for the code page's character, so 0x80
  // becomes the euro sign in three bytes. The part of the row without data is filled with spaces.
  EXPECT_EQ(cells.Cell(1, 17).text, "A . \x7F \xC2\xA5 \xE2\x82\xAC . "
                                    "  z                 ");
  EXPECT_EQ(AsciiOf(0x0A), ".");
  EXPECT_EQ(AsciiOf(0xB0), "\xC2\xB0");  // the degree sign
  EXPECT_EQ(AsciiOf(0x81), "\xC2\x81");  // left undefined by the code page
}

TEST(MemoryCells, SegmentsStartOnRowsOfTheirOwn) {
  // 20 bytes at 0x08000000 and 16 at 0x08001000: three data rows.
  const auto first = Counting(20);
  const auto second = Counting(16, 0x40);
  MemoryCells cells(ViewKind::kFile, {{0x08000000, first.data(), 20}, {0x08001000, second.data(), 16}}, 4);
  // 20 bytes take two rows and 16 take one, plus the header. The second segment does not fill up
  // the first one's last row, since a row has a single address.
  EXPECT_EQ(cells.RowCount(), 4u);
  EXPECT_EQ(cells.Cell(0, 0).text, "Address");
  EXPECT_EQ(cells.Cell(1, 0).text, "0x08000000");
  EXPECT_EQ(cells.Cell(2, 0).text, "0x08000010");
  EXPECT_EQ(cells.Cell(3, 0).text, "0x08001000");
  EXPECT_EQ(cells.Cell(2, 1).text, "13121110");
  EXPECT_EQ(cells.Cell(2, 2).text, "");
  EXPECT_EQ(cells.Cell(2, 2).background, (Rgb{160, 160, 160}));  // past the segment's end
  EXPECT_EQ(cells.Cell(3, 1).text, "43424140");
  const auto place = cells.Locate(3);
  ASSERT_TRUE(place);
  EXPECT_EQ(place->span, 1u);
  EXPECT_EQ(place->rowInSpan, 0u);
  // Row 0 is the header and row 4 lies past the last data row, so neither belongs to a segment.
  EXPECT_FALSE(cells.Locate(0));
  EXPECT_FALSE(cells.Locate(4));
  // Row 2 starts at offset 16 and its second word adds 4, giving 20. This is the segment's length,
  // so an offset is returned even where no byte is left, and callers have to compare it with the
  // size.
  const auto offset = cells.OffsetOf(2, 2);
  ASSERT_TRUE(offset);
  EXPECT_EQ(offset->first, 0u);
  EXPECT_EQ(offset->second, 20u);

  // An empty segment takes no row.
  MemoryCells withEmpty(ViewKind::kFile,
                        {{0x100, first.data(), 20}, {0x200, first.data(), 0}, {0x300, second.data(), 16}}, 1);
  EXPECT_EQ(withEmpty.RowCount(), 4u);
  EXPECT_EQ(withEmpty.Cell(3, 0).text, "0x00000300");
}

TEST(MemoryCells, CellOfAddressGoesThroughTheSegments) {
  // 20 bytes at 0x08000000 and 16 at 0x08001000: rows 1 and 2, then row 3.
  const auto first = Counting(20);
  const auto second = Counting(16);
  const std::vector<ViewSpan> spans = {{0x08000000, first.data(), 20}, {0x08001000, second.data(), 16}};
  using Cell = std::optional<std::pair<std::uint64_t, int>>;
  struct Case {
    int width;
    std::uint32_t address;
    Cell cell;
  };
  // Row and column follow from the offset in the segment. Address 0x0800100B is offset 11 of the
  // second one, so width 4 gives column 1 + 11 / 4 = 3 in row 3. Addresses just before, between
  // and just after the segments have no cell.
  const Case cases[] = {
      {4, 0x08000000, {{1, 1}}},   {4, 0x0800000F, {{1, 4}}},   {4, 0x08000010, {{2, 1}}},
      {4, 0x08000013, {{2, 1}}},   {4, 0x08000014, std::nullopt}, {4, 0x08000FFF, std::nullopt},
      {4, 0x08001000, {{3, 1}}},   {4, 0x0800100B, {{3, 3}}},   {4, 0x08001010, std::nullopt},
      {4, 0x07FFFFFF, std::nullopt}, {1, 0x0800100F, {{3, 16}}}, {2, 0x08000007, {{1, 4}}},
      {2, 0x08000012, {{2, 2}}},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(MemoryCells(ViewKind::kFile, spans, c.width).CellOfAddress(c.address), c.cell)
        << std::hex << c.address << " width " << c.width;
  }
  // An empty segment takes no row and holds no address; a segment may end at the top of memory.
  const std::vector<ViewSpan> edges = {{0x100, first.data(), 20}, {0x200, first.data(), 0},
                                       {0xFFFFFFF0, second.data(), 16}};
  const MemoryCells cells(ViewKind::kFile, edges, 1);
  EXPECT_EQ(cells.CellOfAddress(0x200), Cell());
  EXPECT_EQ(cells.CellOfAddress(0xFFFFFFFF), Cell({3, 16}));
  EXPECT_EQ(cells.Cell(3, 0).text, "0xFFFFFFF0");
}

TEST(MemoryCells, Colours) {
  // Seen as 16-bit cells these are all ones, zero, a plain value and FF 00. The last one contains
  // an FF byte but must not be coloured as all ones.
  const std::vector<std::uint8_t> bytes = {0xFF, 0xFF, 0x00, 0x00, 0x12, 0x34, 0xFF, 0x00};
  const std::vector<std::uint8_t> more = {0x55};
  struct Case {
    const char *name;
    ViewKind kind;
    bool two;
    std::uint64_t row;
    int column;
    Rgb background;
  };
  const Case cases[] = {
      {"device value", ViewKind::kDevice, false, 1, 3, {255, 250, 250}},
      {"device all ones", ViewKind::kDevice, false, 1, 1, {230, 230, 255}},
      {"device zero", ViewKind::kDevice, false, 1, 2, {230, 255, 230}},
      {"device not all ones", ViewKind::kDevice, false, 1, 4, {255, 250, 250}},
      {"device address", ViewKind::kDevice, false, 1, 0, {255, 255, 250}},
      {"device ascii", ViewKind::kDevice, false, 1, 9, {255, 255, 250}},
      {"file header", ViewKind::kFile, false, 0, 1, {245, 222, 179}},
      {"file address", ViewKind::kFile, false, 1, 0, {245, 222, 179}},
      {"file value", ViewKind::kFile, false, 1, 3, {253, 250, 240}},
      {"file zero", ViewKind::kFile, false, 1, 2, {230, 255, 230}},
      {"segments header", ViewKind::kFile, true, 0, 1, {220, 220, 220}},
      {"segment 0 address", ViewKind::kFile, true, 1, 0, {220, 220, 220}},
      {"segment 1 address", ViewKind::kFile, true, 2, 0, {245, 245, 245}},
      {"segment 0 value", ViewKind::kFile, true, 1, 3, {245, 222, 179}},
      {"segment 1 value", ViewKind::kFile, true, 2, 1, {245, 245, 220}},
      {"segments ascii", ViewKind::kFile, true, 1, 9, {253, 250, 240}},
  };
  for (const Case &c : cases) {
    std::vector<ViewSpan> spans = {{0x08000000, bytes.data(), 8}};
    // A second segment changes the colours of the file view: header, addresses and values then
    // differ from those of a file with one segment, and the values also differ from segment to
    // segment.
    if (c.two) spans.push_back({0x08000100, more.data(), 1});
    MemoryCells cells(c.kind, spans, 2);
    EXPECT_EQ(cells.Cell(c.row, c.column).background, c.background) << c.name;
  }
  const std::vector<ViewSpan> spans = {{0x08000000, bytes.data(), 8}, {0x08000100, more.data(), 1}};
  EXPECT_EQ(MemoryCells(ViewKind::kFile, spans, 1).Cell(1, 5).foreground, (Rgb{0, 0, 0}));
  // The device view leaves the text colour unset, where the file view asks for black.
  EXPECT_FALSE(MemoryCells(ViewKind::kDevice, {spans[0]}, 1).Cell(1, 5).foreground);
}

TEST(MemoryCells, LargeBufferRowsAreFoundAtOnce) {
  // A 256 MB view: 16M rows; no cell is made until asked for. The zeroed pages are never touched
  // but for the last row.
  std::unique_ptr<std::uint8_t, decltype(&std::free)> big(
      static_cast<std::uint8_t *>(std::calloc(0x10000000, 1)), &std::free);
  ASSERT_TRUE(big);
  big.get()[0x0FFFFFFF] = 'q';
  MemoryCells cells(ViewKind::kDevice, {{0x20000000, big.get(), 0x10000000}}, 4);
  // 0x10000000 / 16 = 0x1000000 data rows and the header.
  EXPECT_EQ(cells.RowCount(), 0x1000001u);
  EXPECT_EQ(cells.Cell(0x1000000, 0).text, "0x2FFFFFF0");
  // The q, 0x71, is the very last byte and so the highest one of the last little-endian word.
  EXPECT_EQ(cells.Cell(0x1000000, 4).text, "71000000");
  EXPECT_EQ(cells.Cell(0x1000000, 5).text, ". . . . . . . . . . . . . . . q ");
}

}  // namespace
