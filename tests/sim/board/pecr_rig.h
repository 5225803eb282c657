// A PECR-group board, register set B on 0x417 and set A on 0x436, driven through the debug side of
// the bus on board time the test moves by hand, with the register sequences a loader uses.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "common/hw_flash.h"
#include "tests/sim/board/fake_board_services.h"

namespace sim {
namespace pecrtest {

constexpr std::uint32_t kFlash = 0x08000000;
constexpr std::uint32_t kEeprom = HW_PECR_EEPROM_BASE;
constexpr std::uint64_t kMs = 1'000'000;

struct Device {
  std::uint16_t id;
  std::uint32_t base;      // register set
  std::uint32_t pageSize;
  std::uint32_t wrpPages;  // pages per write-protection bit
};
inline const Device kDevices[] = {{0x417, HW_PECR_SET_B_BASE, 128, 32}, {0x436, HW_PECR_SET_A_BASE, 256, 16}};

// A word of the option area: the value in the lower half, its complement in the upper.
inline std::uint32_t OptionWord(std::uint32_t low) { return (~low << 16) | (low & 0xFFFF); }

class Flash {
 public:
  explicit Flash(const Device &d, BoardOptions options) : device(d), board(options) {}
  explicit Flash(const Device &d) : Flash(d, TestBoard::Options(d.id)) {}

  std::uint32_t Reg(std::uint32_t offset) { return board.Read(device.base + offset); }
  bool SetReg(std::uint32_t offset, std::uint32_t value) { return board.Write(device.base + offset, value); }
  std::uint32_t Pecr() { return Reg(HW_PECR_PECR); }
  void Unlock(bool programMemory = true) {
    ASSERT_TRUE(SetReg(HW_PECR_PEKEYR, HW_FLASH_PEKEY1));
    ASSERT_TRUE(SetReg(HW_PECR_PEKEYR, HW_FLASH_PEKEY2));
    if (programMemory) {
      ASSERT_TRUE(SetReg(HW_PECR_PRGKEYR, HW_FLASH_PRGKEY1));
      ASSERT_TRUE(SetReg(HW_PECR_PRGKEYR, HW_FLASH_PRGKEY2));
    }
    ASSERT_EQ(Pecr(), programMemory ? HW_PECR_PECR_OPTLOCK : HW_PECR_PECR_OPTLOCK | HW_PECR_PECR_PRGLOCK);
  }
  void Control(std::uint32_t value) { ASSERT_TRUE(SetReg(HW_PECR_PECR, value)); }
  // Polls SR as a loader does, one millisecond of board time between reads, until BSY clears;
  // the status then, its flags cleared.
  std::uint32_t Done(int maxPolls = 100'000) {
    std::uint32_t sr = Reg(HW_PECR_SR);
    for (int i = 0; i < maxPolls && (sr & HW_PECR_SR_BSY); ++i) {
      board.services.Advance(kMs);
      sr = Reg(HW_PECR_SR);
    }
    EXPECT_EQ(sr & HW_PECR_SR_BSY, 0u) << "still busy";
    EXPECT_TRUE(SetReg(HW_PECR_SR, 0xFFFFFFFF));
    return sr;
  }
  // One store under the given PECR bits; the status after it.
  std::uint32_t Store(std::uint32_t pecr, std::uint32_t address, std::uint32_t value, unsigned size = 4) {
    Control(pecr);
    EXPECT_TRUE(board.Write(address, value, 0, size)) << "program errors are flags, not bus errors";
    const std::uint32_t sr = Done();
    Control(0);
    return sr;
  }
  std::uint32_t Word(std::uint32_t address) { return board.Read(address); }

  Device device;
  TestBoard board;
};

}  // namespace pecrtest
}  // namespace sim
