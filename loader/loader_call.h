// The pieces of a loader call that need no target: the register block, the devices whose loaders
// take the voltage range, the extra sector-erase arguments of two devices, and the watchdog writes
// of the wait loops.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

inline constexpr int kLoaderRegisterCount = 19;  // R0-R12, R13, LR, PC, xPSR, MSP, PSP
using LoaderRegisterBlock = std::array<std::uint32_t, kLoaderRegisterCount>;

// R0-R3 the arguments, LR the return address, PC the entry, xPSR the Thumb bit, MSP the stack top;
// everything else 0.
LoaderRegisterBlock BuildRegisterBlock(const std::array<std::uint32_t, 4> &args, std::uint32_t returnAddress,
                                       std::uint32_t entry, std::uint32_t stackTop);

// The devices whose loaders are given the voltage range (the parallelism of their flash).
bool TakesVoltageRange(std::uint32_t deviceId);

// R2 and R3 of a sector erase: the voltage range for the devices above; on 0x415 and 0x461 the
// flash size code (1024, 512, 256 Kbytes: 0, 1, 2) and bit 21 of the option word; else zeros.
std::array<std::uint32_t, 2> SectorEraseArguments(std::uint32_t deviceId, std::uint32_t voltageRange,
                                                  std::uint32_t flashSizeKb, std::uint32_t optionWord);
// Where 0x415 and 0x461 keep the option word that sector erase looks at.
inline constexpr std::uint32_t kSectorEraseOptionWord = 0x40022020;
bool SectorEraseReadsOptionWord(std::uint32_t deviceId);

struct TargetWordWrite {
  std::uint32_t address;
  std::uint32_t value;
  bool operator==(const TargetWordWrite &) const = default;
};
// The writes that reload the independent watchdogs at their slowest prescaler and open the window
// watchdog wide, in order; none for the devices without them.
std::vector<TargetWordWrite> WatchdogRefreshWrites(std::uint32_t deviceId);
