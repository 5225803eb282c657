// When a memory view's cell asks the on-demand reader for more rows, and how much the reader reads.
// Only the first rows of a range are read when it is shown; scrolling brings the rest.
#pragma once

#include <cstdint>

inline constexpr std::uint32_t kInitialReadLength = 768;  // read by the read command itself

// What the window remembers of the requests of one view.
struct RequestWindow {
  std::uint32_t initialLength = 0;  // offsets below it are never requested again
  bool haveRequested = false;
  std::uint32_t lastRequestedOffset = 0;
  std::uint64_t lastVisibleSpan = 0;  // last - first visible row at the last request
  std::uint32_t failingAddress = 0;   // 0: none known
};

struct CellAsked {
  std::uint32_t base;    // the view's first address
  std::uint32_t size;    // bytes the view shows
  std::uint32_t offset;  // the cell's offset in the view's buffer
  std::uint64_t row;     // the cell's grid row
  std::uint64_t firstVisible, lastVisible;
  bool connected;
  bool comparisonRunning;  // the device view makes no requests during a comparison
  bool deviceView;
};

// True when the cell needs the reader: it lies beyond what was read first, is visible, and is
// outside the bytes the last request read (or the visible span changed), and no failure stops it.
// Cells ask by their row's first offset, so that a request reads whole rows.
bool NeedsRequest(const RequestWindow &window, const CellAsked &cell);

// Records the request made for cell.
void NoteRequest(RequestWindow &window, const CellAsked &cell);

// Bytes the reader reads at address: the visible rows and two more, ending at the view's end.
std::uint32_t ReaderLength(std::uint32_t address, std::uint32_t base, std::uint32_t size, std::uint64_t firstVisible,
                           std::uint64_t lastVisible);
