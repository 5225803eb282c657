/*
 * Builds stimulus packets and models how full the line's FIFO is. The pacer stores no bytes, just
 * a backlog in thousandths of a byte that is drained by elapsed time before each decision.
 */
#include "sim/board/hw_swo_encoder.h"

namespace sim {

std::size_t EncodeInstrumentationPacket(unsigned port, unsigned size, std::uint32_t value, std::uint8_t out[5]) {
  unsigned code;
  switch (size) {
    case 1: code = 1; break;
    case 2: code = 2; break;
    case 4: code = 3; break;
    default: return 0;
  }
  if (port > 31) return 0;
  out[0] = std::uint8_t((port << 3) | code);
  for (unsigned i = 0; i < size; ++i) out[1 + i] = std::uint8_t(value >> (8 * i));
  return 1 + size;
}

void SwoPacer::Reset() {
  backlogMilliBytes_ = 0;
  started_ = false;
  overflow_ = false;
}

void SwoPacer::Drain(std::uint64_t nowNs, std::uint64_t bytesPerSecond) {
  // The first call, or a clock that went back, only sets the reference time.
  if (!started_ || nowNs < lastNs_) {
    started_ = true;
    lastNs_ = nowNs;
    return;
  }
  // Bytes sent since the last look, in thousandths; long idle spells just empty the FIFO.
  const std::uint64_t elapsed = nowNs - lastNs_;
  lastNs_ = nowNs;
  if (elapsed >= 1'000'000'000ull) {
    backlogMilliBytes_ = 0;
    return;
  }
  // At 100,000 bytes/s, 50,000 ns gives 5,000 thousandths, or 5 bytes. The one-second cap above
  // keeps the product small.
  const std::uint64_t sent = elapsed * bytesPerSecond / 1'000'000ull;
  backlogMilliBytes_ = sent >= backlogMilliBytes_ ? 0 : backlogMilliBytes_ - sent;
}

bool SwoPacer::Ready(std::uint64_t nowNs, std::uint64_t bytesPerSecond) {
  Drain(nowNs, bytesPerSecond);
  return backlogMilliBytes_ + 5 * 1000 <= kFifoBytes * 1000;
}

bool SwoPacer::Offer(std::size_t n, std::uint64_t nowNs, std::uint64_t bytesPerSecond, bool &overflowFirst) {
  Drain(nowNs, bytesPerSecond);
  overflowFirst = false;
  // A pending overflow packet needs a byte too, and stays pending until both fit.
  const std::size_t needed = n + (overflow_ ? 1 : 0);
  if (backlogMilliBytes_ + needed * 1000 > kFifoBytes * 1000) {
    overflow_ = true;
    return false;
  }
  overflowFirst = overflow_;
  overflow_ = false;
  backlogMilliBytes_ += needed * 1000;
  return true;
}

}  // namespace sim
