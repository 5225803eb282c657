// The probe's version record and what its age means for the program.
#pragma once

#include <cstdint>
#include <string>

struct ProbeVersion {
  int V = 0;  // probe generation field
  int J = 0;  // debug firmware version
  int S = 0;
  std::uint16_t vendorId = 0;
  std::uint16_t productId = 0;

  // A first-generation probe is known by its product id, whatever V says.
  bool IsV1() const;
};

// Decodes the six bytes that the version command answers.
ProbeVersion DecodeProbeVersion(const std::uint8_t bytes[6]);

struct FirmwareAge {
  int code;           // 0, 14 (too old) or 15 (usable, not the latest)
  std::string trace;  // empty for 0
};

FirmwareAge CheckFirmwareAge(const ProbeVersion &version);
