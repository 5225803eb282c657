// Helpers for tests that script the probe's answers and read back what the program sent.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/vortin_driver.h"

namespace probe_traffic {

// The six bytes of a version record.
std::vector<std::uint8_t> VersionBytes(int v, int j, std::uint16_t productId = 0x3748);
// value as n little-endian bytes.
std::vector<std::uint8_t> Le(std::uint32_t value, int n = 4);
// A status-checked answer (status word 0x80) with a 32-bit value in bytes 4..7.
std::vector<std::uint8_t> ValueAnswer(std::uint32_t value);
// The leading command bytes of a command that carries an address: C0, C1 and the address.
std::vector<std::uint8_t> AddressPrefix(std::uint8_t c0, std::uint8_t c1, std::uint32_t address);

// One line per block, what a reader of the probe's traffic needs to see: "R32 08000000 1024",
// "W E000EDF0 A05F0003", "MODE", "LEAVE0", "ENTER SWD", "SWD 798", "NRST 0", "CLOSEAP 1",
// "TRACE START 2000000 Hz 4096", "TRACE READ 12", ...
std::string Describe(const vortin::CommandBlock &block);

}  // namespace probe_traffic
