// The memory grid over Qt's table: grid cells as model indexes, headers, colours, the red-once mark,
// column widths, the visible rows and scrolling.
#include <gtest/gtest.h>

#include <QBrush>
#include <QHeaderView>
#include <QTest>
#include <numeric>

#include "ui/grid/memory_grid_model.h"
#include "ui/grid/memory_grid_view.h"

namespace {

// Checks the grid's model through Qt's data roles, with no window needed, and then the view's
// geometry and scrolling in a shown widget. Each test wraps a byte buffer in MemoryCells, hands
// that to the model and asks for texts, colours or rows. The spans are given pointers to those
// bytes, so the buffer is declared ahead of the model or view and outlives it. Grid cells count
// from 1 and Qt's indexes from 0, with IndexOfGridCell translating between them.
std::vector<std::uint8_t> Counting(std::size_t n) {
  std::vector<std::uint8_t> bytes(n);
  // The values start again at 0 after 255, so each byte is the low byte of its offset.
  std::iota(bytes.begin(), bytes.end(), 0);
  return bytes;
}

TEST(MemoryGrid, ModelShowsTheCellsOfTheView) {
  const auto bytes = Counting(0x100);
  MemoryGridModel model;
  EXPECT_EQ(model.rowCount(), 0);
  model.SetCells(std::make_shared<MemoryCells>(ViewKind::kDevice, std::vector<ViewSpan>{{0x20000000, bytes.data(), 0x100}}, 4));
  // 0x100 bytes at 16 to a row.
  EXPECT_EQ(model.rowCount(), 16);
  EXPECT_EQ(model.columnCount(), 5);  // four values and the ASCII column
  EXPECT_EQ(model.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), "0");
  // Column headers are byte offsets in hex: column 3 of 4-byte cells starts at 12, which is C.
  EXPECT_EQ(model.headerData(3, Qt::Horizontal, Qt::DisplayRole).toString(), "C");
  EXPECT_EQ(model.headerData(4, Qt::Horizontal, Qt::DisplayRole).toString(), "ASCII");
  EXPECT_EQ(model.headerData(1, Qt::Vertical, Qt::DisplayRole).toString(), "0x20000010");
  const QModelIndex first = model.IndexOfGridCell(1, 1);
  EXPECT_EQ(first, model.index(0, 0));
  EXPECT_EQ(model.data(first, Qt::DisplayRole).toString(), "03020100");
  // Row 2, column 2 starts at offset 0x14; the bytes 14 15 16 17 are read as a little-endian word.
  EXPECT_EQ(model.data(model.IndexOfGridCell(2, 2), Qt::DisplayRole).toString(), "17161514");
  EXPECT_EQ(model.data(model.IndexOfGridCell(1, 2), Qt::BackgroundRole).value<QBrush>().color(),
            QColor(255, 250, 250));
  EXPECT_FALSE(model.IndexOfGridCell(0, 1).isValid());

  model.MarkChanged(1, 1);
  EXPECT_EQ(model.data(first, Qt::ForegroundRole).value<QBrush>().color(), QColor(255, 0, 0));
  model.ClearChangeMarks();
  EXPECT_FALSE(model.data(first, Qt::ForegroundRole).isValid());
}

TEST(MemoryGrid, ComparisonMarksColourTheirCellsUntilOtherCellsAreShown) {
  std::vector<std::uint8_t> bytes(64, 0x11);
  MemoryGridModel model;
  model.SetCells(std::make_shared<MemoryCells>(ViewKind::kFile, std::vector<ViewSpan>{{0x08000000, bytes.data(), 64}}, 4));
  const QColor plain = model.data(model.IndexOfGridCell(1, 1), Qt::BackgroundRole).value<QBrush>().color();
  model.SetMarks({{1, 1, CellMark::kDiffers}, {2, 3, CellMark::kMissing}});
  EXPECT_EQ(model.data(model.IndexOfGridCell(1, 1), Qt::BackgroundRole).value<QBrush>().color(), QColor(255, 200, 200));
  EXPECT_EQ(model.data(model.IndexOfGridCell(1, 1), Qt::ForegroundRole).value<QBrush>().color(), QColor(0, 0, 0));
  EXPECT_EQ(model.data(model.IndexOfGridCell(2, 3), Qt::BackgroundRole).value<QBrush>().color(), QColor(238, 130, 238));
  EXPECT_EQ(model.data(model.IndexOfGridCell(1, 2), Qt::BackgroundRole).value<QBrush>().color(), plain);
  EXPECT_EQ(model.data(model.IndexOfGridCell(1, 1), Qt::DisplayRole).toString(), "11111111");  // the file's value
  // The same bytes are shown again, yet the marks go: they last only until the next SetCells,
  // whatever it brings.
  model.SetCells(std::make_shared<MemoryCells>(ViewKind::kFile, std::vector<ViewSpan>{{0x08000000, bytes.data(), 64}}, 4));
  EXPECT_FALSE(model.MarkOf(1, 1));
  model.SetMarks({{1, 1, CellMark::kDiffers}});
  model.ClearMarks();
  EXPECT_EQ(model.data(model.IndexOfGridCell(1, 1), Qt::BackgroundRole).value<QBrush>().color(), plain);
}

TEST(MemoryGrid, ViewGeometryVisibleRowsAndScrolling) {
  const auto bytes = Counting(0x1000);
  MemoryGridView view;
  view.resize(900, 400);
  view.Model()->SetCells(
      std::make_shared<MemoryCells>(ViewKind::kDevice, std::vector<ViewSpan>{{0x08000000, bytes.data(), 0x1000}}, 1));
  view.ApplyGeometry();
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  EXPECT_EQ(view.columnWidth(0), 35);
  // With 1-byte cells, columns 0 to 15 hold values and 16 is the ASCII column.
  EXPECT_EQ(view.columnWidth(16), 1800);
  EXPECT_EQ(view.verticalHeader()->width(), 105);
  EXPECT_EQ(view.CornerText(), "     Address     ");
  const auto [first, last] = view.VisibleRows();
  EXPECT_EQ(first, 1u);
  // Only a loose bound, as the number of rows that fit depends on the row height.
  EXPECT_GT(last, 10u);
  // The view has 256 rows, so row 100 is far enough from the end to be scrolled to the top.
  view.ScrollToRow(100);
  EXPECT_EQ(view.VisibleRows().first, 100u);
}

}  // namespace
