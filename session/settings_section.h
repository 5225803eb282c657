// The "Settings" section of the settings file: what the program restores at start and stores at
// exit (memory view fields, connection settings, program options), and how its connection keys
// map onto the connection settings the target-access object uses.
#pragma once

#include <string>
#include <vector>

#include "probe/connection_modes.h"

class CIniFile;
struct ConnectionSettings;

struct SettingsSection {
  enum ConnectionMode : int { kNormal = 0, kConnectUnderReset = 1, kHotPlug = 2 };
  enum Parallelism : int { k8Bits = 0, k16Bits = 1, k32Bits = 2 };

  std::string file;                          // the loaded file's path; empty when none
  std::string address = "0x08000000";        // memory view address field
  std::vector<std::string> address_history;  // newest first
  std::string size = "0x1000";               // memory view size field
  int data_width = 4;                        // 1, 2 or 4 bytes per cell
  int interface = kSwd;
  int swd_clock_index = 0;   // 4000K
  int jtag_clock_index = 0;  // 9000K
  int connection_mode = kNormal;
  int reset_mode = kHardwareReset;
  int debug_in_sleep_mode = 1;
  int parallelism = k32Bits;
  int access_port = 0;  // stored at exit, never restored: every run starts on port 0
  int run_after_program = 1;
  int flash_checksum = 0;
  int skip_erase = 0;
  int skip_flash_protection = 0;
  bool trace_log = true;

  bool operator==(const SettingsSection &) const = default;
};

// Reads the section over the values in settings. Values absent from the file take their defaults,
// except the access port (never read) and a clock index whose text is unknown (left as it was).
void LoadSettingsSection(const CIniFile &ini, SettingsSection &settings);

// Writes every key of the section in one rewrite of the file; false when the file could not be written.
bool SaveSettingsSection(CIniFile &ini, const SettingsSection &settings);

// The connection settings the section describes. The access port is not among them: every run
// starts on port 0.
void ApplyToConnection(const SettingsSection &settings, ConnectionSettings &connection);
// The section's connection keys from the connection settings in use.
void StoreConnection(const ConnectionSettings &connection, SettingsSection &settings);
