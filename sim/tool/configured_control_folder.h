// The control folder that the simulator of a program in programFolder would use if it started now:
// its configuration found by the simulator's own lookup, and of it only [Simulator] control_socket,
// read with the profile reader (the rest of the simulator is not needed for that).
#pragma once

#include <filesystem>
#include <string>

namespace sim {

struct ConfiguredControl {
  std::string source;            // the configuration read, or the embedded default's name
  bool on = true;                // control_socket=off: the simulator serves no control channel
  std::filesystem::path folder;  // when on: the folder named, else the per-user default
};

// false when the configuration cannot be read (the simulator then starts without probes and without
// a control channel) or its control_socket value is not a usable path; error says why.
bool FindConfiguredControl(const std::filesystem::path &programFolder, ConfiguredControl &out, std::string &error);

}  // namespace sim
