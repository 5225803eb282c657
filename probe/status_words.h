// How a status word that the probe answered becomes a status code and a trace line.
#pragma once

#include <cstdint>
#include <string>

struct StatusWordResult {
  int code;           // status code
  std::string trace;  // trace line to write; empty for none
};

// commandBytes are C0..C9 of the command that was answered, for the line of an unknown word.
StatusWordResult MapStatusWord(std::uint16_t word, const std::uint8_t commandBytes[10]);

// "%02X %02X ..." of the ten command bytes, as failure lines show them.
std::string CommandBytesText(const std::uint8_t commandBytes[10]);
