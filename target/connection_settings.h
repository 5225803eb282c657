// How the program reaches the target: chosen in the settings dialog, kept in the settings file.
#pragma once

#include <cstdint>

#include "probe/connection_modes.h"

struct ConnectionSettings {
  int interface = kSwd;
  int connect_under_reset = 0;
  int hot_plug = 0;
  int debug_in_low_power = 1;
  int reset_mode = kHardwareReset;
  int swd_clock_index = 0;  // the fastest clocks, as a new settings file has them
  int jtag_clock_index = 0;
  // The flash's voltage range for a target whose voltage the probe cannot measure: 0 (1.8 to
  // 2.1 V), 1 (2.1 to 2.7 V) or 2 (2.7 to 3.6 V), as the user chose it.
  int voltage_range = 2;
  std::uint8_t access_port = 0;  // every run starts on port 0
  int probe_index = 0;            // the probe chosen among those on USB

  bool operator==(const ConnectionSettings &) const = default;
};
