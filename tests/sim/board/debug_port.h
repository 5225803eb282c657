// A whole simulated board driven through its debug port, as the probe does it: word reads and
// writes through an access port (0 unless named), and the option programming of the OPTCR group.
#pragma once

#include <chrono>
#include <cstdint>
#include <thread>

#include "common/hw_flash.h"
#include "common/little_endian.h"
#include "sim/board/board.h"

namespace sim {
namespace debugport {

inline DebugResult Write(Board &board, std::uint32_t address, std::uint32_t value, int ap = 0) {
  std::uint8_t bytes[4];
  StoreLe32(bytes, value);
  std::uint32_t failed = 0;
  return board.WriteMemory(ap, address, 4, bytes, 4, failed);
}

inline DebugResult Read(Board &board, std::uint32_t address, std::uint32_t &value, int ap = 0) {
  std::uint8_t bytes[4] = {};
  std::uint32_t failed = 0;
  const DebugResult result = board.ReadMemory(ap, address, 4, bytes, 4, failed);
  value = LoadLe32(bytes);
  return result;
}

// Unlocks the options, writes OPTCR with OPTSTRT and polls SR until BSY clears or the board stops
// answering (level 2); false when an access failed before the start.
inline bool ProgramOptcr(Board &board, std::uint32_t optcr) {
  if (Write(board, HW_OPTCR_OPTKEYR, HW_FLASH_OPTKEY1) != DebugResult::kOk ||
      Write(board, HW_OPTCR_OPTKEYR, HW_FLASH_OPTKEY2) != DebugResult::kOk ||
      Write(board, HW_OPTCR_OPTCR, optcr | HW_OPTCR_OPTCR_OPTSTRT) != DebugResult::kOk) {
    return false;
  }
  // The board runs on the host's clock: poll as the program does, for at most ten seconds.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  std::uint32_t sr = HW_OPTCR_SR_BSY;
  while ((sr & HW_OPTCR_SR_BSY) && std::chrono::steady_clock::now() < deadline) {
    if (Read(board, HW_OPTCR_SR, sr) != DebugResult::kOk) break;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

}  // namespace debugport
}  // namespace sim
