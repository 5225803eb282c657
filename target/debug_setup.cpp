/*
 * Chooses register bits from the device ID without touching the target: one list to set after
 * connecting and one to clear on closing. Both functions sort devices into the same families by
 * the low 12 bits of the ID, so a device moved to another family changes in both. Devices in no
 * family list get the default registers.
 */
#include "target/debug_setup.h"

#include <algorithm>
#include <array>

namespace {

constexpr std::uint32_t kDbgmcuCr = 0xE0042004;        // debug in sleep, stop and standby
constexpr std::uint32_t kDbgmcuApb1Freeze = 0xE0042008;
constexpr std::uint32_t kDbgmcuV6Cr = 0x40015804;      // the same on the Armv6-M devices
constexpr std::uint32_t kDbgmcuV6Freeze = 0x40015808;
// Bits 11 and 12.
constexpr std::uint32_t kWatchdogFreeze = 0x1800;      // both watchdogs stop while halted
constexpr std::uint32_t kDebugClockBit = 1u << 22;     // the debug unit's clock enable

template <std::size_t N>
bool In(const std::array<std::uint16_t, N> &ids, std::uint32_t id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

constexpr std::array<std::uint16_t, 4> kNoSetup = {0x9A8, 0x9B0, 0x450, 0x460};
constexpr std::array<std::uint16_t, 2> kClockAt1034 = {0x417, 0x447};
constexpr std::array<std::uint16_t, 5> kClockAt1018 = {0x440, 0x442, 0x444, 0x445, 0x448};
// Devices whose low-power bits include the trace-pin enable as well.
constexpr std::array<std::uint16_t, 11> kLowPower107 = {0x410, 0x412, 0x414, 0x418, 0x420, 0x421,
                                                        0x423, 0x428, 0x430, 0x431, 0x433};
// Closing clears the wide set on these only: 0x421 keeps its trace-pin bit.
constexpr std::array<std::uint16_t, 10> kCleanup107 = {0x410, 0x412, 0x414, 0x418, 0x420,
                                                       0x423, 0x428, 0x430, 0x431, 0x433};

}  // namespace

std::vector<RegisterBits> DebugSetupOf(std::uint32_t deviceId, bool lowPower) {
  const std::uint32_t id = deviceId & 0xFFF;
  if (In(kNoSetup, id)) return {};
  if (In(kClockAt1034, id)) {
    // Clock enables stand ahead of the debug unit's own registers, so a caller working in list
    // order clocks the unit before writing to it.
    std::vector<RegisterBits> bits = {{0x40021034, kDebugClockBit}, {0x40021044, kDebugClockBit},
                                      {kDbgmcuV6Freeze, kWatchdogFreeze}};
    if (lowPower) bits.push_back({kDbgmcuV6Cr, 7});
    return bits;
  }
  if (In(kClockAt1018, id)) {
    std::vector<RegisterBits> bits = {{0x40021018, kDebugClockBit}, {kDbgmcuV6Freeze, kWatchdogFreeze}};
    // This family gets bits 1 and 2 only; the value 7 used elsewhere adds bit 0.
    if (lowPower) bits.push_back({kDbgmcuV6Cr, 6});
    return bits;
  }
  std::vector<RegisterBits> bits = {{kDbgmcuApb1Freeze, kWatchdogFreeze}};
  // 0x107 is the three low-power bits plus bit 8, the trace-pin enable.
  if (lowPower) bits.push_back({kDbgmcuCr, In(kLowPower107, id) ? 0x107u : 7u});
  return bits;
}

// Returns low-power bits only; the watchdog and clock bits from the set-up are not in this list.
// 0x450 and 0x460 get no set-up, yet they fall through to the last line here and have 7 cleared.
std::vector<RegisterBits> LowPowerCleanupOf(std::uint32_t deviceId, bool lowPower) {
  const std::uint32_t id = deviceId & 0xFFF;
  if (!lowPower || id == 0x9A8 || id == 0x9B0) return {};
  if (In(kClockAt1034, id)) return {{kDbgmcuV6Cr, 7}};
  if (In(kClockAt1018, id)) return {{kDbgmcuV6Cr, 6}};
  return {{kDbgmcuCr, In(kCleanup107, id) ? 0x107u : 7u}};
}
