// Per-device debug set-up after connecting: watchdogs stopped while the core is halted, the debug
// unit's clock, and debugging through low-power modes; and what closing the connection undoes.
#pragma once

#include <cstdint>
#include <vector>

#include "probe/dbg_dev.h"

// Bits to set, each by a read-modify-write through access port 0.
std::vector<RegisterBits> DebugSetupOf(std::uint32_t deviceId, bool lowPower);

// Low-power debug bits to clear when the connection is closed; none when the setting is off.
std::vector<RegisterBits> LowPowerCleanupOf(std::uint32_t deviceId, bool lowPower);
