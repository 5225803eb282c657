// The texts a new connection is described with: the probe's serial and firmware, the wire and its
// clock, the connection mode, and the hints after a failure.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "probe/probe_version.h"
#include "target/connection_settings.h"

// A serial too short to be real, or the one old firmware reports, is shown as such.
std::string SerialShown(const std::string &serial);

// "V2J40S7" (S for the two known product ids, M for others), with " (Need Update)" when the
// firmware is not the latest.
std::string FirmwareText(const ProbeVersion &version, bool needsUpdate);
// "Vortin Firmware version : V2J40S7", with " (Need Update)" when the firmware is not the latest.
std::string FirmwareLine(const ProbeVersion &version, bool needsUpdate);

// The wire, its clock where the firmware can set it, the connection mode and the low-power setting.
std::vector<std::string> ConnectionLines(const ConnectionSettings &settings, const ProbeVersion &version);

// The error of a failed connection: the probe did not connect (afterIdentify false), or the target
// did not identify (true, without the low-frequency hint).
std::string ConnectFailureText(bool afterIdentify, const ConnectionSettings &settings, int probeCount);
