// The ITM's packets as bytes on the SWO line, and the line's limited rate. Pure computations, apart
// from the trace units that drive them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sim {

// A stimulus write of size 1, 2 or 4 bytes to port 0-31: header (port << 3) | 1, 2 or 3, then the
// payload little-endian. Returns the packet's length (0 for a size or port out of range).
std::size_t EncodeInstrumentationPacket(unsigned port, unsigned size, std::uint32_t value, std::uint8_t out[5]);

// Synchronisation: five zero bytes and 0x80 (47 zero bits and a one).
constexpr std::uint8_t kSyncPacket[6] = {0x00, 0x00, 0x00, 0x00, 0x00, 0x80};
// Sent once the ITM can send again after it had to drop packets.
constexpr std::uint8_t kOverflowPacket = 0x70;

// The SWO line moves bytes at a fixed rate from a small FIFO; packets that do not fit are dropped
// and the next packet that fits goes out after an overflow packet.
class SwoPacer {
 public:
  static constexpr std::size_t kFifoBytes = 16;

  // Room for a packet of the largest size at time nowNs, at bytesPerSecond.
  bool Ready(std::uint64_t nowNs, std::uint64_t bytesPerSecond);
  // Offers a packet of n bytes at nowNs. Returns false when it is dropped; true when it is sent,
  // with overflowFirst set when an overflow packet must precede it.
  bool Offer(std::size_t n, std::uint64_t nowNs, std::uint64_t bytesPerSecond, bool &overflowFirst);
  // Marks a drop that happened elsewhere (an injected overflow).
  void ForceOverflow() { overflow_ = true; }
  void Reset();

 private:
  void Drain(std::uint64_t nowNs, std::uint64_t bytesPerSecond);

  std::uint64_t backlogMilliBytes_ = 0;  // bytes still in the FIFO, in thousandths
  std::uint64_t lastNs_ = 0;
  bool started_ = false;
  bool overflow_ = false;
};

}  // namespace sim
