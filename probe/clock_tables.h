// The probe's SWD and JTAG clocks: what the user sees, what the connection log says, the text the
// settings file stores, and the divider the probe is sent. One row per clock, so the four never
// drift apart.
#pragma once

#include <cstdint>
#include <span>

struct ProbeClock {
  const char *label;        // as the settings list shows it
  const char *logText;      // as the connection log names it
  const char *settingText;  // as the settings file stores it
  std::uint16_t divider;
};

// Index 0 is the fastest clock.
std::span<const ProbeClock> SwdClocks();
std::span<const ProbeClock> JtagClocks();

// The divider sent for an index; indexes outside the tables send the probe's safe defaults.
std::uint16_t SwdDivider(int index);
std::uint16_t JtagDivider(int index);
