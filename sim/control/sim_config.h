// The simulator's configuration: which probes exist, which boards are wired to them, timing, faults
// and where state and the log go. Read from the file named by VORTIN_SIM_CONFIG, else VortinSim.ini
// beside the library, else the embedded default (one probe wired to one demo board). A file that
// exists but is not a good configuration is an error naming its line, never replaced by the default.
//
// Format: "[Section]" lines and "key=value" lines; ';' starts a comment, also after a value; section
// and key names without regard to case; numbers in decimal or 0x-hex; switches 0 or 1.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "sim/board/board.h"
#include "sim/control/fault_rules.h"
#include "sim/control/sim_config_file.h"
#include "sim/control/timing_profile.h"
#include "sim/probe/probe_options.h"

namespace sim {

struct SimulatorSettings {
  bool strict = false;
  TimingProfile timing;
  std::filesystem::path stateDir;       // empty: board memories are volatile
  std::filesystem::path trace;          // the simulator's own log; empty: none
  bool controlSocket = true;            // control_socket=off: no control server
  std::filesystem::path controlFolder;  // empty: the per-user default folder
  std::uint32_t seed = 1;
};

struct BoardConfig {
  BoardOptions options;
  // Documented keys whose handling arrives later: lower-case key -> raw text.
  std::map<std::string, std::string> extra;
};

struct SimConfig {
  std::string source;  // the file read, or "embedded default configuration"
  SimulatorSettings simulator;
  std::vector<ProbeOptions> probes;  // in the order of the file
  std::vector<BoardConfig> boards;
  std::vector<FaultRule> faults;
  bool hasProduction = false;
  std::map<std::string, std::string> production;  // lower-case key -> raw text
};

inline constexpr std::size_t kMaxSerialLength = 36;

// Reads a configuration text. sourceName prefixes every error ("VortinSim.ini:12: ..."); relative
// paths in it are taken from baseFolder, "~/" from HOME. On failure error holds one line per
// problem, and out holds what could be read (so that the log named in it can receive the errors).
bool ParseSimConfig(std::string_view text, const std::string &sourceName, const std::filesystem::path &baseFolder,
                    SimConfig &out, std::string &error);

// The lookup: VORTIN_SIM_CONFIG, then libraryFolder/VortinSim.ini, then the embedded default.
bool LoadSimConfig(const std::filesystem::path &libraryFolder, SimConfig &result, std::string &error);

// Reports a failed load on standard error and in the simulator's log (the one the partly read
// configuration names, when the log is not open yet).
void ReportSimConfigError(const SimConfig &partial, const std::string &error);

// One key of a [ProbeN] or [BoardN] section, the key in lower case; also used by the control
// commands that add a probe or change a board. false with a message (without file and line).
bool ApplyProbeKey(ProbeOptions &probe, const std::string &key, std::string_view value, std::string &error);
bool ApplyBoardKey(BoardConfig &board, const std::string &key, std::string_view value, std::string &error);
// The checks across a board's keys, once all are applied; badKey names the key at fault.
bool CheckBoardConfig(const BoardConfig &board, std::string &badKey, std::string &error);

// The serial a probe gets when its section names none: "VSIM" and its name, 24 characters.
std::string DefaultSerial(const std::string &probeName);

const ProbeOptions *FindProbe(const SimConfig &config, std::string_view name);
const BoardConfig *FindBoard(const SimConfig &config, std::string_view name);

}  // namespace sim
