#include "probe/swv_decoder.h"

#include <algorithm>

namespace {

constexpr std::uint8_t kOverflowPacket = 0x70;
constexpr std::uint8_t kSyncEnd = 0x80;
constexpr int kSyncZerosAfterFirst = 4;
constexpr std::uint8_t kHardwareSourceBit = 0x04;

// Payload bytes by the header's size code; code 0 belongs to no instrumentation packet.
constexpr int kPayloadSizes[4] = {0, 1, 2, 4};

using Phase = SwvDecoderState::Phase;

// Feeds one byte. False when the byte ended the packet in progress without being part of it: it
// is then read again, from idle, as a header.
bool Take(SwvDecoderState &s, std::uint8_t byte, std::string &text, SwvDecoded &out) {
  switch (s.phase) {
    case Phase::kIdle:
      if (byte == 0x00) {
        s.phase = Phase::kSynchronisation;
        s.counter = 0;
      } else if (byte == kOverflowPacket) {
        out.overflow = true;
      } else if ((byte & kHardwareSourceBit) == 0 && kPayloadSizes[byte & 3] != 0) {
        s.phase = Phase::kPayload;
        s.payloadSize = kPayloadSizes[byte & 3];
        s.counter = 0;
      }
      return true;
    case Phase::kSynchronisation:
      ++s.counter;
      if (s.counter <= kSyncZerosAfterFirst && byte == 0x00) return true;
      s.phase = Phase::kIdle;
      if (s.counter <= kSyncZerosAfterFirst || byte != kSyncEnd) return false;
      out.synchronised = true;
      return true;
    case Phase::kPayload:
      if (text.size() < kSwvTextCapacity) {
        text.push_back(static_cast<char>(byte));
      } else {
        out.overflow = true;
      }
      ++out.payloadBytes;
      if (++s.counter == s.payloadSize) s.phase = Phase::kIdle;
      return true;
  }
  return true;
}

}  // namespace

SwvClock SwvPrescaler(std::uint32_t systemClock) {
  // systemClock / i <= max holds from i = systemClock / (max + 1) + 1 on, in integer division.
  const std::uint32_t smallest = systemClock / (kMaxSwoClock + 1) + 1;
  const std::uint32_t prescaler = std::min(smallest, kMaxSwoPrescaler);
  return {prescaler, systemClock / prescaler};
}

SwvDecoded DecodeSwvBytes(SwvDecoderState &state, std::span<const std::uint8_t> bytes, std::string &text) {
  SwvDecoded out;
  for (std::uint8_t byte : bytes) {
    // From idle every byte is taken, so a byte is fed at most twice.
    if (!Take(state, byte, text, out)) Take(state, byte, text, out);
  }
  return out;
}
