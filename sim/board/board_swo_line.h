// The SWO pin as a UART line: what a receiver makes of the bytes when its bit rate is not the
// sender's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sim {

// True when a receiver at receiverHz reads a sender at senderHz correctly: within 3 % of receiverHz.
bool SwoRatesMatch(std::uint32_t senderHz, std::uint32_t receiverHz);

// The bytes a UART receiver at receiverHz decodes from bytes sent back to back at senderHz (8N1,
// least significant bit first, idle high before and after). It takes a low line as a start bit and
// samples the middle of each bit at its own rate, so a wrong rate gives garbage, and the same
// input always gives the same garbage.
std::vector<std::uint8_t> ReceiveUart(const std::uint8_t *bytes, std::size_t count, std::uint32_t senderHz,
                                      std::uint32_t receiverHz);

}  // namespace sim
