// The core's state as the status line shows it while live update runs.
#pragma once

#include <cstdint>

#include "common/user_interface.h"
#include "probe/dbg_dev.h"

// A state that could not be read.
inline constexpr int kCoreStateUnknown = -1;

// The state as read five times in a row (the window's events are let through after each read); the
// last answer counts, and a failed last read gives kCoreStateUnknown.
int ReadShownCoreState(DbgDev &probe, UserInterface &ui, std::uint8_t ap);

// The name of one state value: "Running", "Halted", "Lockup", "Sleeping", "Reseted" or "Unkown".
const char *CoreStateNameOf(int state);
