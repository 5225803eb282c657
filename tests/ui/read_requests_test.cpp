// The on-demand reader's requests: when a cell asks for rows, and how many the reader reads.
#include <gtest/gtest.h>

#include "ui/views/read_requests.h"

namespace {

// A view of 0x1000 bytes at 0x08000000 whose first 768 bytes were read; 20 rows visible.
struct Requests : ::testing::Test {
  RequestWindow window{kInitialReadLength};
  CellAsked Cell(std::uint32_t offset, std::uint64_t first = 40, std::uint64_t last = 60) {
    return CellAsked{0x08000000, 0x1000, offset, offset / 16 + 1, first, last, true, false, true};
  }
};

TEST_F(Requests, OnlyCellsBeyondTheFirstReadAskAndOncePerScrollPosition) {
  EXPECT_FALSE(NeedsRequest(window, Cell(0x2F0)));  // row 48: read with the range
  const CellAsked row49 = Cell(0x300);
  ASSERT_TRUE(NeedsRequest(window, row49));
  NoteRequest(window, row49);
  // The rest of the visible rows, and two more, come with that request; the first byte after
  // them asks again.
  EXPECT_FALSE(NeedsRequest(window, Cell(0x300 + 22 * 16 - 4)));
  EXPECT_TRUE(NeedsRequest(window, Cell(0x300 + 22 * 16)));
  EXPECT_TRUE(NeedsRequest(window, Cell(0x310, 41, 62)));             // the visible span changed
  EXPECT_EQ(ReaderLength(0x08000300, 0x08000000, 0x1000, 40, 60), 22u * 16);
  EXPECT_EQ(ReaderLength(0x08000F80, 0x08000000, 0x1000, 40, 60), 0x80u);  // up to the view's end
  EXPECT_EQ(ReaderLength(0x08001000, 0x08000000, 0x1000, 40, 60), 0u);
}

TEST_F(Requests, NothingIsAskedWhereItCannotBeRead) {
  CellAsked cell = Cell(0x400);
  cell.connected = false;
  EXPECT_FALSE(NeedsRequest(window, cell));
  cell = Cell(0x400);
  cell.comparisonRunning = true;
  EXPECT_FALSE(NeedsRequest(window, cell));
  cell.deviceView = false;  // the external view asks during a comparison too
  EXPECT_TRUE(NeedsRequest(window, cell));
  EXPECT_FALSE(NeedsRequest(window, Cell(0x1000)));            // past the view
  EXPECT_FALSE(NeedsRequest(window, Cell(0x400, 80, 100)));    // above the visible rows
  window.failingAddress = 0x08000400;
  EXPECT_FALSE(NeedsRequest(window, Cell(0x400)));
  EXPECT_TRUE(NeedsRequest(window, Cell(0x3F0)));
  RequestWindow small{kInitialReadLength};
  CellAsked all = Cell(0x100);
  all.size = 0x200;  // everything was read with the range
  EXPECT_FALSE(NeedsRequest(small, all));
}

}  // namespace
