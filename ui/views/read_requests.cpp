#include "ui/views/read_requests.h"

#include <algorithm>

#include "ui/views/memory_cells.h"

namespace {

std::uint64_t WindowBytes(std::uint64_t firstVisible, std::uint64_t lastVisible) {
  return (lastVisible - std::min(firstVisible, lastVisible) + 2) * kBytesPerRow;
}

}  // namespace

bool NeedsRequest(const RequestWindow &window, const CellAsked &cell) {
  if (cell.offset >= cell.size || cell.row < cell.firstVisible || cell.offset < window.initialLength ||
      window.initialLength >= cell.size) {
    return false;
  }
  if (cell.deviceView && cell.comparisonRunning) return false;
  if (!cell.connected) return false;
  const std::uint64_t span = cell.lastVisible - std::min(cell.firstVisible, cell.lastVisible);
  // After a request at offset 1024 with 336 bytes, offsets 1024 to 1359 are covered and 1360 asks
  // again.
  const bool outside = !window.haveRequested ||
                       cell.offset >= std::uint64_t(window.lastRequestedOffset) +
                                          WindowBytes(cell.firstVisible, cell.lastVisible) ||
                       cell.offset < window.lastRequestedOffset || span != window.lastVisibleSpan;
  if (!outside) return false;
  if (window.failingAddress != 0 && std::uint64_t(cell.base) + cell.offset >= window.failingAddress) return false;
  return true;
}

void NoteRequest(RequestWindow &window, const CellAsked &cell) {
  window.haveRequested = true;
  window.lastRequestedOffset = cell.offset;
  window.lastVisibleSpan = cell.lastVisible - std::min(cell.firstVisible, cell.lastVisible);
}

std::uint32_t ReaderLength(std::uint32_t address, std::uint32_t base, std::uint32_t size, std::uint64_t firstVisible,
                           std::uint64_t lastVisible) {
  const std::uint64_t end = std::uint64_t(base) + size;
  if (address >= end) return 0;
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(WindowBytes(firstVisible, lastVisible), end - address));
}
