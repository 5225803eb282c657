/*
 * Turns a timing profile into delays in nanoseconds. Slow target operations are looked up by name
 * in one table, where an override from the profile beats the fast or realistic figure, and
 * FlashDurationsOf gathers the flash figures into a struct. The cost of a command block is built
 * separately: a USB part from the bytes moved and a wire part from the number of debug-port
 * accesses and the clock behind the current divider. Nothing here sleeps or keeps state, so
 * callers apply the results and may call in any order.
 */
#include "sim/control/timing_profile.h"

#include <array>
#include <cmath>

#include "common/text_case.h"
#include "sim/probe/command_table.h"

namespace sim {

namespace {

// Fast figures keep every busy state visible for a moment without slowing tests; realistic ones
// are typical datasheet values.
constexpr std::array kOperations{
    TimedOperation{"usb_round_trip", 0, 0, "one command's USB round trip (realistic: computed from the bytes moved)"},
    TimedOperation{"reset", 1, 2, "system reset or NRST release until the core runs"},
    TimedOperation{"nrst_pulse", 20, 20, "NRST held low by the pulse command"},
    TimedOperation{"power_on", 1, 5, "power-on reset"},
    TimedOperation{"option_reload", 1, 5, "option-reload reset and the link drop it causes"},
    TimedOperation{"word_program", 0, 0.016, "flash program of one word"},
    TimedOperation{"double_word_program", 0, 0.08, "flash program of one double word"},
    TimedOperation{"flash_word_program", 0, 0.1, "flash program of one 32-byte flash word"},
    TimedOperation{"page_erase", 1, 20, "erase of one flash page (128 B to 8 KB)"},
    TimedOperation{"sector_erase", 3, 1500,
                   "erase of one 128-Kbyte flash sector; others in proportion to their size plus 64 Kbytes"},
    TimedOperation{"mass_erase", 20, 16000, "mass or bank erase"},
    TimedOperation{"option_program", 5, 200, "option-byte programming, OPTCR group"},
    TimedOperation{"option_regression", 30, 16000, "read-protection regression, OPTCR group"},
    TimedOperation{"optr_option_program", 2, 35, "option-byte programming, OPTR group"},
    TimedOperation{"optr_regression", 30, 3000, "read-protection regression, OPTR group"},
    TimedOperation{"pecr_option_word", 1, 5, "one option word, PECR group"},
    TimedOperation{"pecr_regression", 20, 300, "read-protection regression after option load, PECR group"},
    TimedOperation{"halfword_option_program", 0.1, 0.06, "one option half-word"},
    TimedOperation{"halfword_option_erase", 1, 40, "option erase, half-word group"},
    TimedOperation{"page_option_erase", 1, 10, "option page erase, flash-page group"},
    TimedOperation{"halfword_regression", 5, 40, "read-protection regression, half-word and flash-page groups"},
    TimedOperation{"option_commit", 5, 500, "option commit of the two-core and secure families"},
    TimedOperation{"ext_page_program", 0.1, 0.5, "external NOR page program"},
    TimedOperation{"ext_sector_erase", 5, 200, "external NOR sector erase"},
    TimedOperation{"ext_chip_erase", 50, 40000, "external NOR chip erase"},
};

// One clock setting: the divider a host sends and the frequency it stands for.
struct DividerRow {
  std::uint16_t divider;
  std::uint32_t khz;
};
// The listed frequencies are not exactly 4000 / (divider + 1): divider 1 gives 1800, not 2000.
// That is why they are looked up before SwdClockKhz falls back on the formula.
constexpr DividerRow kSwdDividers[] = {{0, 4000}, {1, 1800}, {3, 900},  {7, 480},  {15, 240}, {31, 125},
                                       {40, 100}, {79, 50},  {158, 25}, {265, 15}, {798, 5}};

// Zero and negative times become 0, which also keeps a negative value from wrapping in the
// unsigned result. Rounding instead of truncating keeps figures such as 0.016 ms at 16000 ns even
// if their binary form lies slightly below the decimal one.
std::uint64_t MsToNs(double ms) { return ms <= 0 ? 0 : static_cast<std::uint64_t>(std::llround(ms * 1e6)); }

// Accesses of one memory command: CSW and TAR set-up, one per unit moved, and the read buffer
// that a read's last value arrives in.
std::uint64_t MemoryAccesses(std::uint64_t units, bool read) { return 2 + units + (read ? 1 : 0); }

constexpr std::uint64_t kDebugRegisterAccesses = 3;  // TAR, DRW, RDBUFF
constexpr std::uint64_t kCoreRegisterRead = 8;       // DCRSR write, DHCSR poll, DCRDR read
constexpr std::uint64_t kCoreRegisterWrite = 7;      // DCRDR write, DCRSR write, DHCSR poll
// Matches the 21 words the probe returns for this command; each is charged as a full
// single-register read, 21 * 8 = 168 accesses.
constexpr std::uint64_t kAllCoreRegisters = 21;
constexpr std::uint64_t kEnterDebugAccesses = 8;  // line reset, IDCODE, power-up request and poll

}  // namespace

// On an unknown word the function returns false and leaves out as it was, so a caller's default
// survives.
bool ParseTimingKind(std::string_view text, TimingKind &out) {
  if (EqualsNoCase(text, "fast")) {
    out = TimingKind::kFast;
    return true;
  }
  if (EqualsNoCase(text, "realistic")) {
    out = TimingKind::kRealistic;
    return true;
  }
  return false;
}

const char *TimingKindName(TimingKind kind) { return kind == TimingKind::kFast ? "fast" : "realistic"; }

// The span points at a table with static storage, so it stays valid for the whole run.
std::span<const TimedOperation> TimedOperations() { return kOperations; }

// A linear search with an exact, case-sensitive match; the returned pointer refers to the static
// table and must not be freed.
const TimedOperation *FindTimedOperation(std::string_view name) {
  for (const TimedOperation &op : kOperations)
    if (name == op.name) return &op;
  return nullptr;
}

// The override is looked up before the table, so it applies to both kinds of profile. Since an
// unknown name yields 0, a misspelt operation shows up as a missing delay and not as an error. The
// std::string is needed because the map's default comparison cannot search by string_view.
double OperationMs(const TimingProfile &profile, std::string_view name) {
  const auto it = profile.overridesMs.find(std::string(name));
  if (it != profile.overridesMs.end()) return it->second;
  const TimedOperation *op = FindTimedOperation(name);
  if (!op) return 0;
  return profile.kind == TimingKind::kFast ? op->fastMs : op->realisticMs;
}

std::uint64_t OperationNs(const TimingProfile &profile, std::string_view name) {
  return MsToNs(OperationMs(profile, name));
}

// Each string must match a name in kOperations exactly, or that busy time silently becomes 0. When
// an operation is renamed or added, the table, this list and FlashDurations have to change
// together. Reset, NRST, power-on, option-reload and USB times are not part of it; callers get
// those by name.
FlashDurations FlashDurationsOf(const TimingProfile &profile) {
  FlashDurations durations;
  durations.programNs = OperationNs(profile, "word_program");
  durations.doubleWordProgramNs = OperationNs(profile, "double_word_program");
  durations.flashWordProgramNs = OperationNs(profile, "flash_word_program");
  durations.pageEraseNs = OperationNs(profile, "page_erase");
  durations.sectorEraseNs = OperationNs(profile, "sector_erase");
  durations.massEraseNs = OperationNs(profile, "mass_erase");
  durations.optionProgramNs = OperationNs(profile, "option_program");
  durations.optionRegressionNs = OperationNs(profile, "option_regression");
  durations.optrOptionProgramNs = OperationNs(profile, "optr_option_program");
  durations.optrRegressionNs = OperationNs(profile, "optr_regression");
  durations.pecrOptionWordNs = OperationNs(profile, "pecr_option_word");
  durations.pecrRegressionNs = OperationNs(profile, "pecr_regression");
  durations.halfwordOptionProgramNs = OperationNs(profile, "halfword_option_program");
  durations.halfwordOptionEraseNs = OperationNs(profile, "halfword_option_erase");
  durations.pageOptionEraseNs = OperationNs(profile, "page_option_erase");
  durations.halfwordRegressionNs = OperationNs(profile, "halfword_regression");
  durations.optionCommitNs = OperationNs(profile, "option_commit");
  durations.extPageProgramNs = OperationNs(profile, "ext_page_program");
  durations.extSectorEraseNs = OperationNs(profile, "ext_sector_erase");
  durations.extChipEraseNs = OperationNs(profile, "ext_chip_erase");
  return durations;
}

std::uint32_t SwdClockKhz(std::uint16_t divider) {
  for (const DividerRow &row : kSwdDividers)
    if (row.divider == divider) return row.khz;
  // For dividers outside the table: 9 gives 4000 / 10 + 1 = 401 kHz. The added 1 also keeps the
  // result above zero for large dividers, where the integer division yields 0, which matters
  // because WireTimeNs divides by it.
  return 4000u / (divider + 1u) + 1u;
}

// Integer division, so the default divider 32 gives 36000 / 32 = 1125 kHz. Divider 0 is treated as
// 1 to avoid dividing by zero.
std::uint32_t JtagClockKhz(std::uint16_t divider) { return kJtagBaseKhz / (divider ? divider : 1u); }

// The override is tested before the profile kind, so a configured round trip delays commands even
// in the fast profile, and it then replaces the whole figure whatever the data length.
std::uint64_t UsbRoundTripNs(const TimingProfile &profile, std::uint32_t dataBytes) {
  const auto it = profile.overridesMs.find("usb_round_trip");
  if (it != profile.overridesMs.end()) return MsToNs(it->second);
  if (profile.kind == TimingKind::kFast) return 0;
  // Command and status phases, plus a data phase if bytes move. For 1024 bytes: 3 * 125000 ns of
  // scheduling plus 1068 bytes at the payload rate, 878289 ns, together 1253289 ns. With no data
  // it is two phases and 44 bytes, 286184 ns.
  const std::uint64_t phases = dataBytes ? 3 : 2;
  const std::uint64_t bytes = std::uint64_t{kUsbCommandPhaseBytes} + dataBytes + kUsbStatusPhaseBytes;
  return phases * kUsbSchedulingNs + bytes * 1'000'000'000ull / kUsbPayloadBytesPerSecond;
}

std::uint64_t WireTimeNs(const TimingProfile &profile, bool jtag, std::uint16_t divider, std::uint64_t accesses) {
  if (profile.kind == TimingKind::kFast || accesses == 0) return 0;
  // kHz is cycles per millisecond, so cycles * 1000000 / khz is nanoseconds. Multiplying first
  // keeps the precision: 259 accesses are 11914 cycles, at 1800 kHz 6618888 ns.
  const std::uint64_t khz = jtag ? JtagClockKhz(divider) : SwdClockKhz(divider);
  const std::uint64_t cycles = accesses * (jtag ? kJtagCyclesPerAccess : kSwdCyclesPerAccess);
  return cycles * 1'000'000ull / khz;
}

// Counts accesses from the block alone, without regard to whether the target answers, so a command
// that fails on the board is charged like one that succeeds.
std::uint64_t WireAccesses(const vortin::CommandBlock &block) {
  switch (Identify(block)) {
    case Command::kEnterDebug: return kEnterDebugAccesses;
    case Command::kExitDebug: return 1;
    case Command::kCloseAccessPort: return 2;
    case Command::kReadDebugRegister:
    case Command::kWriteDebugRegister:
    case Command::kReadDapRegister: return kDebugRegisterAccesses;
    case Command::kReadCoreRegister: return kCoreRegisterRead;
    case Command::kWriteCoreRegister: return kCoreRegisterWrite;
    case Command::kReadAllCoreRegisters: return kAllCoreRegisters * kCoreRegisterRead;
    // The length field is in bytes while the 32-bit commands move words, hence the division: 1024
    // bytes are 256 units, and a read costs 2 + 256 + 1 = 259 accesses. The 8-bit commands below
    // spend one access on each byte, so the same 1024 bytes cost 1027.
    case Command::kReadMemory32: return MemoryAccesses(block.Command16(6) / 4u, true);
    case Command::kWriteMemory32: return MemoryAccesses(block.Command16(6) / 4u, false);
    case Command::kReadMemory8: return MemoryAccesses(block.Command16(6), true);
    case Command::kWriteMemory8: return MemoryAccesses(block.Command16(6), false);
    default: return 0;  // answered by the probe itself
  }
}

// Both dividers are passed because the probe keeps one for each wire; jtag selects which of them
// prices the accesses.
std::uint64_t CommandCostNs(const TimingProfile &profile, const vortin::CommandBlock &block, std::uint16_t swdDivider,
                            std::uint16_t jtagDivider, bool jtag) {
  const std::uint64_t usb = UsbRoundTripNs(profile, block.DataLength());
  const std::uint64_t wire = WireTimeNs(profile, jtag, jtag ? jtagDivider : swdDivider, WireAccesses(block));
  return usb + wire;
}

}  // namespace sim
