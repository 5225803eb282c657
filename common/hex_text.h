// Hexadecimal text as the address and size fields take it.
#pragma once

#include <string>
#include <string_view>

// Keeps the hexadecimal digits, and an "x" or "X" when it would be the second character.
std::string CleanHexInput(std::string_view text);
