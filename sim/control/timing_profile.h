// How long things take in the simulator: the host side of each command (a USB round trip), the
// wire time of its accesses at the chosen SWD or JTAG clock, and the named durations of slow target
// operations. Pure functions over the profile; the probe and the boards apply the delays.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>

#include "common/vortin_driver.h"
#include "sim/board/flash_durations.h"

namespace sim {

enum class TimingKind {
  kFast,       // as fast as the host allows: tests
  kRealistic,  // USB round trips, wire time and datasheet-like busy times: demonstrations, benchmarks
};

// "fast" or "realistic", in any letter case.
bool ParseTimingKind(std::string_view text, TimingKind &out);
const char *TimingKindName(TimingKind kind);

struct TimingProfile {
  TimingKind kind = TimingKind::kFast;
  // timing.<name>_ms of the configuration, by operation name in lower case; they apply in both
  // profiles.
  std::map<std::string, double> overridesMs;
};

// A named duration, overridable as timing.<name>_ms.
struct TimedOperation {
  const char *name;
  double fastMs;
  double realisticMs;
  const char *meaning;
};
std::span<const TimedOperation> TimedOperations();
const TimedOperation *FindTimedOperation(std::string_view name);  // lower-case name; null when unknown

// The duration of an operation in this profile, in milliseconds: its override, else the profile's
// value; 0 for a name that is not an operation.
double OperationMs(const TimingProfile &profile, std::string_view name);
std::uint64_t OperationNs(const TimingProfile &profile, std::string_view name);

// The busy times a board's flash controller takes from the profile.
FlashDurations FlashDurationsOf(const TimingProfile &profile);

// Clocks. The probe starts at the dividers of the default clock settings.
inline constexpr std::uint16_t kDefaultSwdDivider = 1;
inline constexpr std::uint16_t kDefaultJtagDivider = 32;
inline constexpr std::uint32_t kJtagBaseKhz = 36000;
// SWD: the clock-table frequency of the divider; a divider outside the table follows the same law.
std::uint32_t SwdClockKhz(std::uint16_t divider);
// JTAG: the base clock divided (divider 0 counts as 1).
std::uint32_t JtagClockKhz(std::uint16_t divider);

// Host side of one command in the realistic profile: full-speed bulk transfers, each phase waiting
// for its frame slot, then the bytes at the bus's payload rate.
inline constexpr std::uint64_t kUsbSchedulingNs = 125'000;
inline constexpr std::uint64_t kUsbPayloadBytesPerSecond = 1'216'000;  // 19 packets of 64 bytes a frame
inline constexpr std::uint32_t kUsbCommandPhaseBytes = 31;
inline constexpr std::uint32_t kUsbStatusPhaseBytes = 13;
// 0 in the fast profile; timing.usb_round_trip_ms replaces the computed figure.
std::uint64_t UsbRoundTripNs(const TimingProfile &profile, std::uint32_t dataBytes);

// Wire time of debug-port accesses. One SWD access of a 32-bit word: request, turnaround,
// acknowledge, data, parity and turnaround, about 46 clock cycles; a JTAG DPACC/APACC scan with
// its TAP state moves about the same.
inline constexpr std::uint64_t kSwdCyclesPerAccess = 46;
inline constexpr std::uint64_t kJtagCyclesPerAccess = 46;
// 0 in the fast profile.
std::uint64_t WireTimeNs(const TimingProfile &profile, bool jtag, std::uint16_t divider, std::uint64_t accesses);

// Debug-port accesses a command makes on the wire (0 for commands the probe answers itself).
std::uint64_t WireAccesses(const vortin::CommandBlock &block);

// The whole cost of one command block: USB round trip plus wire time at the current divider.
std::uint64_t CommandCostNs(const TimingProfile &profile, const vortin::CommandBlock &block, std::uint16_t swdDivider,
                            std::uint16_t jtagDivider, bool jtag);

}  // namespace sim
