// Building Intel HEX and S-record lines with correct checksums, for the firmware-file tests.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// The checksum makes all bytes add up to 0 modulo 256: for type 4 with data 08 00 the sum is 02 +
// 04 + 08 = 0x0E, so it is F2. The address must fit in 16 bits, since it is masked when printed
// but not in the sum, and data may hold at most 255 bytes.
inline std::string HexRecord(unsigned type, unsigned address, const std::vector<std::uint8_t> &data) {
  char field[16];
  unsigned sum = static_cast<unsigned>(data.size()) + (address >> 8) + (address & 0xFF) + type;
  std::snprintf(field, sizeof field, ":%02X%04X%02X", static_cast<unsigned>(data.size()), address & 0xFFFF, type);
  std::string line = field;
  for (std::uint8_t byte : data) {
    std::snprintf(field, sizeof field, "%02X", byte);
    line += field;
    sum += byte;
  }
  std::snprintf(field, sizeof field, "%02X\n", (0x100 - (sum & 0xFF)) & 0xFF);
  return line + field;
}

// S<digit> with an address of addressBytes bytes.
inline std::string SRecord(char digit, std::uint32_t address, int addressBytes, const std::vector<std::uint8_t> &data) {
  char field[16];
  // The count covers what follows it: address, data and checksum.
  const unsigned count = static_cast<unsigned>(addressBytes + data.size() + 1);
  unsigned sum = count;
  std::snprintf(field, sizeof field, "S%c%02X", digit, count);
  std::string line = field;
  for (int i = addressBytes - 1; i >= 0; --i) {
    const unsigned byte = (address >> (8 * i)) & 0xFF;
    std::snprintf(field, sizeof field, "%02X", byte);
    line += field;
    sum += byte;
  }
  for (std::uint8_t byte : data) {
    std::snprintf(field, sizeof field, "%02X", byte);
    line += field;
    sum += byte;
  }
  // The inverted sum, unlike HEX: 04 + 00 + 00 + AA = AE gives 51.
  std::snprintf(field, sizeof field, "%02X\n", ~sum & 0xFF);
  return line + field;
}

inline std::vector<std::uint8_t> Bytes(std::size_t count, std::uint8_t first = 0) {
  std::vector<std::uint8_t> bytes(count);
  for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<std::uint8_t>(first + i);
  return bytes;
}
