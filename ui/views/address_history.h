// The address field's history: at most eight addresses, newest first, none twice.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Adds address (as "0x%08X") at the top; an equal entry, compared without case, leaves its place
// first, and the oldest entry goes when the list would grow past eight.
void AddToAddressHistory(std::vector<std::string> &history, std::uint32_t address);
