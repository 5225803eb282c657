/*
 * Converts a firmware version between its three numbers and its text form.
 */
#include "sim/probe/probe_firmware.h"

#include <cstdio>

namespace sim {

std::string FirmwareText(const ProbeFirmware &f) {
  char text[32];
  std::snprintf(text, sizeof text, "V%dJ%dS%d", f.V, f.J, f.S);
  return text;
}

// Reads a letter and its number three times and writes out after the whole text has passed.
// "v2j40m7" gives 2, 40, 7; an M in third place is accepted but not kept, so FirmwareText prints
// S.
bool ParseFirmwareText(std::string_view text, ProbeFirmware &out) {
  int values[3] = {};
  const char letters[3] = {'V', 'J', 'S'};
  std::size_t i = 0;
  for (int part = 0; part < 3; ++part) {
    if (i >= text.size()) return false;
    const char c = static_cast<char>(text[i] & ~0x20);  // upper case for letters
    if (c != letters[part] && !(part == 2 && c == 'M')) return false;
    ++i;
    const std::size_t digits = i;
    int value = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i - digits < 3) value = value * 10 + (text[i++] - '0');
    if (i == digits) return false;
    values[part] = value;
  }
  // The upper limits are what fits in the version reply of the probe: 4 bits for V and 6 each for
  // J and S.
  if (i != text.size() || values[0] < 1 || values[0] > 15 || values[1] > 63 || values[2] > 63) return false;
  out = {values[0], values[1], values[2]};
  return true;
}

}  // namespace sim
