// A probe's firmware version and the newest firmware the simulator has for each probe generation,
// the version an upgrade installs.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/vortin_commands.h"

namespace sim {

struct ProbeFirmware {
  int V = 0, J = 0, S = 0;
  auto operator<=>(const ProbeFirmware &) const = default;  // by V, then J, then S
};

struct GenerationFirmware {
  bool firstGeneration;  // product id 0x3744; every other id is a second-generation probe
  ProbeFirmware newest;
};

// The program asks for an update below V1J13 and below V2J22; V2J40S7 is also what a configured probe
// has unless its section says otherwise.
inline constexpr GenerationFirmware kNewestFirmware[] = {
    {true, {1, 13, 0}},
    {false, {2, 40, 7}},
};

inline constexpr ProbeFirmware NewestFirmware(std::uint16_t productId) {
  for (const GenerationFirmware &g : kNewestFirmware)
    if (g.firstGeneration == (productId == vortin::kProductIdV1)) return g.newest;
  return kNewestFirmware[0].newest;
}

// "V2J40S7".
std::string FirmwareText(const ProbeFirmware &firmware);
// V<1-15>J<0-63>S<0-63>, letters in either case; the third letter may be M, as the version of a
// probe with another product id reads.
bool ParseFirmwareText(std::string_view text, ProbeFirmware &out);

}  // namespace sim
