#include "sim/board/board_swo_line.h"

namespace sim {

bool SwoRatesMatch(std::uint32_t senderHz, std::uint32_t receiverHz) {
  std::uint64_t difference = senderHz > receiverHz ? senderHz - receiverHz : receiverHz - senderHz;
  return difference * 100 <= std::uint64_t{receiverHz} * 3;
}

std::vector<std::uint8_t> ReceiveUart(const std::uint8_t *bytes, std::size_t count, std::uint32_t senderHz,
                                      std::uint32_t receiverHz) {
  std::vector<std::uint8_t> received;
  if (count == 0 || senderHz == 0 || receiverHz == 0) return received;
  // Time in units of 1 / (2 * senderHz * receiverHz) seconds, so both half bit times are integers.
  const std::uint64_t sentBit = 2ull * receiverHz;
  const std::uint64_t readBit = 2ull * senderHz;
  const std::uint64_t totalBits = 10ull * count;
  auto level = [&](std::uint64_t bit) -> int {
    if (bit >= totalBits) return 1;  // idle
    std::uint64_t position = bit % 10;
    if (position == 0) return 0;  // start bit
    if (position == 9) return 1;  // stop bit
    return (bytes[bit / 10] >> (position - 1)) & 1;
  };
  std::uint64_t time = 0;
  while (true) {
    // The receiver waits for the line to be low: the start of the next low sender bit from now on.
    std::uint64_t bit = time / sentBit;
    while (bit < totalBits && level(bit) != 0) ++bit;
    if (bit >= totalBits) break;
    std::uint64_t start = bit * sentBit > time ? bit * sentBit : time;
    std::uint8_t value = 0;
    for (unsigned i = 0; i < 8; ++i) {
      std::uint64_t sample = start + (2 * (i + 1) + 1) * readBit / 2;
      value |= static_cast<std::uint8_t>(level(sample / sentBit) << i);
    }
    received.push_back(value);
    // The search resumes at the middle of the stop bit. A low stop bit is a framing error, after
    // which the receiver waits for the line to go high again before it looks for a start bit.
    time = start + 19 * readBit / 2;
    std::uint64_t stopBit = time / sentBit;
    if (level(stopBit) == 0) {
      while (stopBit < totalBits && level(stopBit) == 0) ++stopBit;
      time = stopBit * sentBit;
    }
  }
  return received;
}

}  // namespace sim
