// Faults the simulator injects, as data: a rule says which events it matches, what happens, and how
// many times. The matcher is pure and thread-safe; the probe and the boards carry the actions out.
//
// Text forms (the configuration's [FaultN] keys, and "fault.add <match> => <action> [count]"):
//   match  terms separated by blanks or commas, all of which must hold; empty matches every event
//          cmd:F2 07        the command bytes start with these (hex bytes, blank-separated or joined)
//          addr:0x08000000-0x080FFFFF   the command's address range overlaps this one (or addr:A)
//          ap:1             the command goes through this access port
//          nth:3            skip the first two matching events
//          probe:Probe1     events of this probe; board:Board1  events reaching this board
//   action one of the catalogue below, with its parameter after ':' (status:0x11, voltage:2.5)
//   count  1 one-shot (the default), N times, 0 until cleared
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sim/board/board.h"

namespace sim {

enum class FaultAction {
  kUsbError,             // the send fails
  kUsbHang,              // the send blocks for its time-out, then fails
  kStatus,               // the status word is replaced (parameter: the word)
  kNoTarget,             // the board is detached
  kExternalReset,        // the board is held in reset
  kLockupAfterReset,     // lockup after a reset; a halt recovers it
  kLockupStuck,          // lockup after a reset; a halt does not recover it
  kHaltIgnored,          // halt requests have no effect
  kResetIgnored,         // SYSRESETREQ has no effect
  kCoreRegVerify,        // core register writes answer 0x0D (parameter: register, -1 for every one)
  kWatchdogExpire,       // a started independent watchdog expires now
  kProbeUnplug,          // the probe leaves the bus
  kProbeReplug,          // the probe leaves the bus and comes back
  kOpenFail,             // open is refused
  kOpenExclFail,         // exclusive open is refused
  kCloseFail,            // close answers failure
  kDevinfoFail,          // the device-information call fails
  kVersionFail,          // the version command's send fails
  kVoltageUnmeasurable,  // the voltage words read 0
  kVoltage,              // the probe measures this voltage (parameter: volts)
  kTraceCountOver,       // the trace byte count reads more than the buffer holds
  kItmOverflow,          // an overflow packet enters the trace stream
  kSwoGarbage,           // garbage bytes enter the trace stream
  kClockLimit,           // the board answers only up to this SWD clock (parameter: kHz)
  kPowerCycle,           // the board is power cycled
  kBusyStuck,            // the flash controller's operations stay busy
  kProgramError,         // a flash program covering the address fails (parameter: address)
  kEraseError,           // the erase of a flash sector fails (parameter: sector number)
  kWeakCell,             // the flash byte at the address programs a wrong value (parameter: address)
  // External memories (parameter: the memory's name, NOR, SNOR, SDRAM, SFLASH or EEPROM; none: every one).
  kExtProgramError,      // PROGRAM changes nothing and sets ERR
  kExtEraseError,        // the erases change nothing and set ERR
  kExtBusyStuck,         // commands stay busy
  kExtNoAnswer,          // commands do nothing and the window faults
};

// What firing an action means.
enum class FaultKind {
  kAnswer,     // the answer of the matched command or call is changed
  kHappening,  // something happens once, just before the matched command is carried out
  kCondition,  // a state of the board, on while the rule fires: switched on by each firing, and off
               // after the command of its last firing (FiredFault::last) or when the rule is cleared
};

// Which events an action can match.
enum class FaultEvent {
  kCommand,        // a command block sent to a probe
  kOpen,           // OpenDevice
  kOpenExclusive,  // OpenDeviceExclusive
  kClose,          // CloseDevice
  kDeviceInfo,     // GetDeviceInfo
};

enum class FaultParameter {
  kNone,
  kStatusWord,
  kRegister,
  kVolts,
  kKhz,
  kAddress,
  kSector,
  kFlashOperation,
  kExternalMemory,
};

struct FaultActionInfo {
  FaultAction action;
  const char *name;
  FaultKind kind;
  FaultEvent event;
  FaultParameter parameter;
  bool parameterOptional;
  std::vector<std::uint8_t> impliedCommand;  // the commands the action can only apply to, if any
  bool hasBoardFault;
  BoardFault boardFault;
};
std::span<const FaultActionInfo> FaultCatalogue();
const FaultActionInfo &InfoOf(FaultAction action);

struct FaultMatch {
  std::vector<std::uint8_t> command;  // prefix of the command bytes; empty: any
  bool hasAddress = false;
  std::uint32_t addressLow = 0, addressHigh = 0;  // inclusive
  int accessPort = -1;                            // -1: any
  std::uint32_t nth = 0;                          // 0 or 1: from the first matching event on
  std::string probe, board;                       // empty: any; compared without regard to case
};

struct FaultRule {
  FaultMatch match;
  FaultAction action = FaultAction::kUsbError;
  // Status word, register (-1: all), volts, kHz, address, sector, or the flash operation that stays
  // busy (0: all, 1 program, 2 erase), or the external memory's number (-1: all).
  double parameter = 0;
  std::uint32_t count = 1;
};

// Parsers; false with a message naming the bad part. A rule is checked as a whole: an action that
// applies only to some commands or events refuses a match that can never hold for it.
bool ParseFaultMatch(std::string_view text, FaultMatch &out, std::string &error);
bool ParseFaultAction(std::string_view text, FaultRule &rule, std::string &error);
bool ParseFaultCount(std::string_view text, std::uint32_t &out, std::string &error);
bool CheckFaultRule(const FaultRule &rule, std::string &error);
// "<match> => <action> [count]".
bool ParseFaultRuleText(std::string_view text, FaultRule &out, std::string &error);
// The rule in the text form above (the match part omitted when empty).
std::string FormatFaultRule(const FaultRule &rule);
std::string FormatFaultAction(const FaultRule &rule);

// One event, as the matcher sees it.
struct FaultSubject {
  FaultEvent event = FaultEvent::kCommand;
  std::string_view probe;
  std::string_view board;                 // the board wired to the probe; empty for none
  std::span<const std::uint8_t> command;  // the command bytes (kCommand)
  bool hasAddress = false;
  std::uint32_t address = 0;
  std::uint32_t length = 1;  // bytes from address the command touches
  int accessPort = -1;       // -1: the command carries no access port
};

struct FiredFault {
  int ruleId = 0;
  FaultAction action = FaultAction::kUsbError;
  double parameter = 0;
  bool last = false;  // this firing used up the rule's count
};

class FaultMatcher {
 public:
  struct ActiveRule {
    int id;
    FaultRule rule;
    std::uint32_t seen;   // matching events so far
    std::uint32_t fired;  // firings so far
  };

  int Add(const FaultRule &rule);  // returns the rule's id
  // Removes every rule (id 0) or one; returns the rules removed, so that the conditions they held
  // can be switched off.
  std::vector<ActiveRule> Clear(int id = 0);
  std::vector<ActiveRule> Rules() const;
  bool Empty() const;

  // The faults that apply to this event now, in the order the rules were added; each consumes one
  // of its rule's count. A rule whose count is used up is removed.
  std::vector<FiredFault> Match(const FaultSubject &subject);

 private:
  mutable std::mutex mutex_;
  std::vector<ActiveRule> rules_;
  std::atomic<std::size_t> size_{0};
  int nextId_ = 1;
};

}  // namespace sim
