// The control vocabulary: one text line, as vortin-sim or a test sends it, read into a command the
// simulator carries out. Names of probes and boards are checked for form here and for existence by
// the simulator.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sim/control/fault_rules.h"
#include "sim/probe/probe_options.h"

namespace sim {

enum class ControlVerb {
  kProbePlug,     // probe.plug P
  kProbeUnplug,   // probe.unplug P
  kProbeAdd,      // probe.add NAME [key=value ...]   keys of a [ProbeN] section
  kProbeRemove,   // probe.remove P
  kProbeUpgrade,  // probe.upgrade P
  kBoardAttach,   // board.attach P B
  kBoardDetach,   // board.detach P
  kBoardSwap,     // board.swap B device=0xNNN [key=value ...]   keys of a [BoardN] section
  kPowerCycle,    // power_cycle B
  kFactoryReset,  // factory_reset B
  kSet,           // set B voltage|external_reset|firmware_cmd VALUE
  kFaultAdd,      // fault.add <match> => <action> [count]
  kFaultClear,    // fault.clear [ID]
  kFaults,        // faults
  kStatus,        // status
  kCounters,      // counters
  kLastCommands,  // last_commands [N]
  kViolations,    // violations
  kBoard,         // board B
  kHelp,          // help
};

// What "set" changes on a running board.
enum class BoardSetting { kVoltage, kExternalReset, kFirmwareCommand };

struct ControlCommand {
  ControlVerb verb = ControlVerb::kHelp;
  std::string probe;
  std::string board;
  ProbeOptions newProbe;  // probe.add: the probe, from the defaults of a configured probe and the keys given
  // board.swap: the keys given, lower case, already checked against the board keys; device among them.
  std::vector<std::pair<std::string, std::string>> boardKeys;
  BoardSetting setting = BoardSetting::kVoltage;
  double value = 0;         // set: volts, 0/1, or the command word
  FaultRule fault;          // fault.add
  int faultId = 0;          // fault.clear: 0 for every rule
  std::uint32_t count = 0;  // last_commands
};

inline constexpr std::uint32_t kDefaultLastCommands = 20;
inline constexpr std::uint32_t kMaxLastCommands = 10000;

// false with a message that says what is wrong and what was expected.
bool ParseControlCommand(std::string_view line, ControlCommand &out, std::string &error);

struct BoardConfig;
// board.swap on a board's configuration: the new device with the model's own revision, size,
// ID location, core and factory words unless the command gives them; the rest is kept.
bool ApplyBoardSwap(const ControlCommand &command, BoardConfig &board, std::string &error);

// The vocabulary, for "help" and vortin-sim --help (header-only, so the tool needs no simulator).
inline constexpr const char kControlHelp[] =
    "probe.plug P                      plug probe P into the USB bus\n"
    "probe.unplug P                    pull probe P out\n"
    "probe.add NAME [key=value ...]    a new probe (serial=, firmware=V2J40S7, product_id=, vendor_id=,\n"
    "                                  power_up_mode=, plugged=, busy=, board=)\n"
    "probe.remove P                    remove probe P\n"
    "probe.upgrade P                   install the newest firmware on probe P (closed by every host); it\n"
    "                                  then leaves the bus and comes back\n"
    "board.attach P B                  wire board B to probe P\n"
    "board.detach P                    unwire the board of probe P\n"
    "board.swap B device=0xNNN [key=value ...]   put another device on board B\n"
    "power_cycle B                     power board B off and on\n"
    "factory_reset B                   board B as it left the factory (memories erased, preset loaded)\n"
    "set B voltage V | external_reset 0|1 | firmware_cmd N\n"
    "fault.add <match> => <action> [count]   match: cmd:F2 07 addr:LOW-HIGH ap:N nth:N probe:P board:B\n"
    "    actions: usb_error usb_hang status:0xNN no_target external_reset lockup_after_reset\n"
    "    lockup_stuck halt_ignored reset_ignored core_reg_verify[:REG] watchdog_expire probe_unplug\n"
    "    probe_replug open_fail open_excl_fail close_fail devinfo_fail version_fail\n"
    "    voltage_unmeasurable voltage:V trace_count_over itm_overflow swo_garbage clock_limit:KHZ\n"
    "    power_cycle busy_stuck[:program|erase|option] program_error:0xADDR erase_error:SECTOR weak_cell:0xADDR\n"
    "    ext_program_error[:MEM] ext_erase_error[:MEM] ext_busy_stuck[:MEM] ext_no_answer[:MEM]\n"
    "      (MEM: NOR SNOR SDRAM SFLASH EEPROM; none: every external memory)\n"
    "    count: 1 once (default), N times, 0 until cleared\n"
    "fault.clear [ID]                  remove every fault, or one\n"
    "faults                            the faults in force\n"
    "status                            probes and boards\n"
    "counters                          commands by kind\n"
    "last_commands [N]                 the last commands, decoded\n"
    "violations                        malformed or gated traffic seen\n"
    "board B                           the state of board B, its protection level and option words\n"
    "help                              this list\n";

}  // namespace sim
