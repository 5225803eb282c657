// The probe's SWD and JTAG clocks: what the user sees and the divider the probe is sent.
#pragma once

#include <cstdint>
#include <span>

struct ProbeClock {
  const char *label;
  std::uint16_t divider;
};

// Index 0 is the fastest clock.
std::span<const ProbeClock> SwdClocks();
std::span<const ProbeClock> JtagClocks();

// The divider sent for an index; indexes outside the tables send the probe's safe defaults.
std::uint16_t SwdDivider(int index);
std::uint16_t JtagDivider(int index);
