// The SWO stream of the instrumentation trace unit: the prescaler that sets its bit rate, and the
// packet decoder that turns it back into the bytes the target printed. Pure: no probe traffic.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

// The fastest SWO bit rate the probe samples reliably.
inline constexpr std::uint32_t kMaxSwoClock = 2'000'000;
inline constexpr std::uint32_t kMaxSwoPrescaler = 8190;

struct SwvClock {
  std::uint32_t prescaler;  // the TPIU's asynchronous clock divider, 1 to 8190
  std::uint32_t swoClock;   // systemClock / prescaler, in Hz
};

// The smallest prescaler that brings the SWO bit rate of a core clocked at systemClock (Hz) down
// to at most 2 MHz.
SwvClock SwvPrescaler(std::uint32_t systemClock);

// Decoded bytes waiting to be shown are kept up to this many; further ones are lost and counted
// as an overflow.
inline constexpr std::size_t kSwvTextCapacity = 8192;

// Where the decoder stands between two pieces of the stream.
struct SwvDecoderState {
  enum class Phase : std::uint8_t { kIdle, kSynchronisation, kPayload };
  Phase phase = Phase::kIdle;
  int payloadSize = 0;  // of the instrumentation packet being read
  int counter = 0;      // payload bytes taken, or bytes after the first zero of a synchronisation
};

// What one piece of the stream brought besides its text.
struct SwvDecoded {
  std::uint64_t payloadBytes = 0;  // every payload byte, kept in the text or not
  bool overflow = false;           // the target reported an overflow, or text was full
  bool synchronised = false;       // a synchronisation packet ended in this piece
};

// Decodes bytes, carrying on from state, and appends the payload of instrumentation packets (of
// any stimulus port) to text while it holds fewer than kSwvTextCapacity bytes. Bytes of other
// packets, and headers of no known size, are passed over.
SwvDecoded DecodeSwvBytes(SwvDecoderState &state, std::span<const std::uint8_t> bytes, std::string &text);
