// The name of the core's state as the status line shows it while live update runs.
#pragma once

#include <cstdint>
#include <string>

#include "common/user_interface.h"
#include "probe/dbg_dev.h"

// The state as read five times in a row (the window's events are let through after each read); the
// last answer counts, and a failed last read gives "Unkown".
std::string CoreStateName(DbgDev &probe, UserInterface &ui, std::uint8_t ap);

// The name of one state value: "Running", "Halted", "Lockup", "Sleeping", "Reseted" or "Unkown".
const char *CoreStateNameOf(int state);
