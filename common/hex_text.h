// Hexadecimal text as the address and size fields take it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Keeps the hexadecimal digits, and an "x" or "X" when it would be the second character.
std::string CleanHexInput(std::string_view text);
// The text as a hexadecimal number: leading blanks and a "0x" are skipped, digits are read up to the
// first other character. Nothing when no digit is found; 64 bits, so that too large a value shows.
std::optional<std::uint64_t> ParseHexValue(const std::string &text);
