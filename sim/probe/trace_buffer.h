// The probe's SWO capture buffer: bytes arrive from the board's trace pin and wait there until the
// host reads them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "sim/board/board.h"

namespace sim {

class TraceBuffer : public Board::TraceSink {
 public:
  // Starts a capture into an empty buffer of capacity bytes; bytes beyond it are dropped.
  void Start(std::size_t capacity);
  // Ends the capture; what was captured stays readable.
  void Stop();
  bool Capturing() const;

  void TraceBytes(const std::uint8_t *bytes, std::size_t count) override;

  std::size_t Available() const;
  std::size_t Capacity() const;
  // Removes up to count bytes in capture order; returns how many were moved.
  std::size_t Read(std::uint8_t *out, std::size_t count);
  std::uint64_t Dropped() const;

 private:
  mutable std::mutex mutex_;
  std::deque<std::uint8_t> bytes_;
  std::size_t capacity_ = 0;
  bool capturing_ = false;
  std::uint64_t dropped_ = 0;
};

}  // namespace sim
