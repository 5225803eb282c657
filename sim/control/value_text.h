// Reading the simulator's text values: numbers in decimal or 0x-hex, 0/1 switches, names. Shared by
// the configuration reader, the fault rules and the control commands so that they agree.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

std::string_view Trim(std::string_view text);
// Compared as EqualsNoCase of common/text_case.h does.
bool StartsWithNoCase(std::string_view text, std::string_view prefix);

// Decimal or 0x-hex, no sign, at most max.
bool ParseUnsigned(std::string_view text, std::uint64_t max, std::uint64_t &out);
// A decimal number with an optional fraction ("3.30"), never in the locale's format.
bool ParseDecimal(std::string_view text, double &out);
// "0" or "1".
bool ParseSwitch(std::string_view text, bool &out);
// A name of a probe or a board: letters, digits, '_', '-' and '.'.
bool IsName(std::string_view text);

// Words separated by blanks (spaces and tabs).
std::vector<std::string_view> SplitWords(std::string_view text);

// "0x%X" of the value, for messages and listings.
std::string Hex(std::uint64_t value, int digits = 0);

}  // namespace sim
