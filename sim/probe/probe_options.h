// What a configuration says about one simulated probe.
#pragma once

#include <cstdint>
#include <string>

namespace sim {

struct ProbeOptions {
  std::string name = "Probe1";
  std::string serial = "VSIM0000000000000000001A";  // at most 36 characters
  std::uint16_t productId = 0x3748;                  // 0x3744: a first-generation probe
  std::uint16_t vendorId = 0x1209;
  int V = 2, J = 40, S = 7;                          // firmware version
  std::uint16_t powerUpMode = 1;
  bool plugged = true;
  bool busy = false;                                 // held by another process: open is refused
  std::string board = "Board1";                      // attached board, empty for none
};

}  // namespace sim
