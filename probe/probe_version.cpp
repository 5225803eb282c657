/*
 * Unpacks the probe's six-byte version answer and rates the firmware by its age.
 * DecodeProbeVersion builds the record that CheckFirmwareAge judges, which returns a code and a
 * ready trace line.
 */
#include "probe/probe_version.h"

#include <cstdio>

#include "common/status_code.h"
#include "common/vortin_commands.h"

namespace {

constexpr int kOldestUsableV1 = 11;
constexpr int kLatestV1 = 13;
constexpr int kLatestV2 = 22;

}  // namespace

bool ProbeVersion::IsV1() const { return productId == vortin::kProductIdV1; }

ProbeVersion DecodeProbeVersion(const std::uint8_t b[6]) {
  ProbeVersion v;
  v.V = b[0] >> 4;
  // J straddles two bytes: 0x25 0xC4 gives V = 2, J = 5 * 4 + 3 = 23 and S = 4.
  v.J = ((b[0] & 0x0F) << 2) | (b[1] >> 6);
  v.S = b[1] & 0x3F;
  v.vendorId = static_cast<std::uint16_t>(b[2] + 256 * b[3]);
  v.productId = static_cast<std::uint16_t>(b[4] + 256 * b[5]);
  return v;
}

FirmwareAge CheckFirmwareAge(const ProbeVersion &v) {
  char text[200];
  // Tested first, because a V1 below 11 is also below 13 and would otherwise pass as usable.
  if (v.V == 1 && v.J < kOldestUsableV1) {
    std::snprintf(text, sizeof text,
                  "The detected Vexa32 firmware version (V1.J%d) is too old for the PC software (V1.J%d min "
                  "expected): use VortinUpgrade.exe",
                  v.J, kOldestUsableV1);
    return {status::kFirmwareTooOld, text};
  }
  if ((v.V == 1 && v.J < kLatestV1) || (v.V == 2 && v.J < kLatestV2)) {
    std::snprintf(text, sizeof text,
                  "The detected Vexa32 firmware version (V%d.J%d) is compatible with PC software but is not the "
                  "most recent one",
                  v.V, v.J);
    return {status::kFirmwareNotLatest, text};
  }
  return {status::kOk, {}};
}
