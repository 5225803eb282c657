// A half-word-group or flash-page-group board driven through the debug side of the bus, on board
// time the test moves by hand, with the register sequences a loader and the option-byte engine
// use.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "common/hw_flash.h"
#include "tests/sim/board/fake_board_services.h"

namespace sim {
namespace halfwordtest {

constexpr std::uint32_t kFlash = 0x08000000;
constexpr std::uint32_t KB = 1024;
constexpr std::uint64_t kMs = 1'000'000;

struct Device {
  std::uint16_t id;
  std::uint32_t base;  // the controller's registers
  std::uint32_t flashSize, pageSize;
};

constexpr Device kDevice410{0x410, HW_HALFWORD_FLASH_BASE, 128 * KB, 1 * KB};
constexpr Device kDevice422{0x422, HW_HALFWORD_FLASH_BASE, 256 * KB, 2 * KB};
constexpr Device kDevice430{0x430, HW_HALFWORD_FLASH_BASE, 1024 * KB, 2 * KB};
constexpr Device kDevice440{0x440, HW_HALFWORD_FLASH_BASE, 64 * KB, 1 * KB};
constexpr Device kDevice9A8{0x9A8, HW_FLASHPAGE_FLASH_BASE, 128 * KB, 1 * KB};
constexpr Device kDevice9B0{0x9B0, HW_FLASHPAGE_FLASH_BASE, 256 * KB, 2 * KB};

class Flash {
 public:
  explicit Flash(const Device &device, BoardOptions options) : base(device.base), board(options) { Enable(); }
  explicit Flash(const Device &device) : Flash(device, TestBoard::Options(device.id)) {}

  // The flash-page controller answers once its enable bit is set; the others always do.
  void Enable() {
    if (base == HW_FLASHPAGE_FLASH_BASE) {
      ASSERT_TRUE(board.Write(HW_FLASHPAGE_ENABLE, 1));
    }
  }
  std::uint32_t Reg(std::uint32_t offset) { return board.Read(base + offset); }
  std::uint32_t Sr() { return Reg(HW_HALFWORD_SR); }
  std::uint32_t Cr() { return Reg(HW_HALFWORD_CR); }
  bool Key(std::uint32_t key) { return board.Write(base + HW_HALFWORD_KEYR, key); }
  bool OptionKey(std::uint32_t key) { return board.Write(base + HW_HALFWORD_OPTKEYR, key); }
  void Unlock() {
    ASSERT_TRUE(Key(HW_FLASH_KEY1));
    ASSERT_TRUE(Key(HW_FLASH_KEY2));
    ASSERT_EQ(Cr() & HW_HALFWORD_CR_LOCK, 0u);
  }
  void Control(std::uint32_t value) { ASSERT_TRUE(board.Write(base + HW_HALFWORD_CR, value)); }
  // Polls SR as a loader does, one millisecond of board time between reads, until BSY clears.
  std::uint32_t WaitIdle() {
    for (int i = 0; i < 100'000; ++i) {
      const std::uint32_t sr = Sr();
      if ((sr & HW_HALFWORD_SR_BSY) == 0) return sr;
      board.services.Advance(kMs);
    }
    ADD_FAILURE() << "still busy";
    return Sr();
  }
  void ClearFlags() { ASSERT_TRUE(board.Write(base + HW_HALFWORD_SR, 0xFFFFFFFF)); }
  // One store of size bytes with PG; the status after it, flags cleared.
  std::uint32_t Program(std::uint32_t address, std::uint32_t value, unsigned size = 2) {
    Control(HW_HALFWORD_CR_PG);
    EXPECT_TRUE(board.Write(address, value, 0, size)) << "program errors are flags, not bus errors";
    const std::uint32_t sr = WaitIdle();
    Control(0);
    ClearFlags();
    return sr;
  }
  std::uint32_t Start(std::uint32_t bits, std::uint32_t address = 0) {
    Control(bits);
    if (address != 0) {
      EXPECT_TRUE(board.Write(base + HW_HALFWORD_AR, address));
    }
    Control(bits | HW_HALFWORD_CR_STRT);
    const std::uint32_t sr = WaitIdle();
    Control(0);
    ClearFlags();
    return sr;
  }
  std::uint32_t ErasePage(std::uint32_t address) { return Start(HW_HALFWORD_CR_PER, address); }
  std::uint32_t Half(std::uint32_t address) {
    std::uint32_t value = 0xDEAD;
    EXPECT_TRUE(board.Read(address, value, 0, 2));
    return value;
  }

  std::uint32_t base;
  TestBoard board;
};

}  // namespace halfwordtest
}  // namespace sim
