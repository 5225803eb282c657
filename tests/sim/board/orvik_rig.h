// A 0x450 board driven through the debug side of the bus, on board time the test moves by hand,
// with the register sequences a loader and the option-byte engine use.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "common/hw_flash.h"
#include "tests/sim/board/fake_board_services.h"

namespace sim {
namespace orviktest {

constexpr std::uint32_t kFlash = 0x08000000;
constexpr std::uint32_t kBank2 = 0x08100000;
constexpr std::uint32_t kSector = HW_ORVIK_SECTOR_SIZE;
constexpr std::uint32_t kWord = HW_ORVIK_FLASH_WORD;
constexpr std::uint64_t kMs = 1'000'000;
constexpr std::uint32_t kErasedWord = 0xFFFFFFFF;

constexpr std::uint32_t Reg(int bank, std::uint32_t offset) {
  return HW_ORVIK_FLASH_BASE + std::uint32_t(bank) * HW_ORVIK_BANK2_OFFSET + offset;
}
inline int BankOf(std::uint32_t address) { return address >= kBank2 ? 1 : 0; }

class Flash {
 public:
  explicit Flash(BoardOptions options = TestBoard::Options(0x450)) : board(options) {}

  std::uint32_t Sr(int bank) { return board.Read(Reg(bank, HW_ORVIK_SR)); }
  std::uint32_t Cr(int bank) { return board.Read(Reg(bank, HW_ORVIK_CR)); }
  std::uint32_t Optcr() { return board.Read(Reg(0, HW_ORVIK_OPTCR)); }
  bool Key(int bank, std::uint32_t key) { return board.Write(Reg(bank, HW_ORVIK_KEYR), key); }
  bool OptionKey(std::uint32_t key) { return board.Write(Reg(0, HW_ORVIK_OPTKEYR), key); }
  void Unlock(int bank) {
    ASSERT_TRUE(Key(bank, HW_FLASH_KEY1));
    ASSERT_TRUE(Key(bank, HW_FLASH_KEY2));
    ASSERT_EQ(Cr(bank) & HW_ORVIK_CR_LOCK, 0u);
  }
  void UnlockAll() {
    Unlock(0);
    Unlock(1);
    ASSERT_TRUE(OptionKey(HW_FLASH_OPTKEY1));
    ASSERT_TRUE(OptionKey(HW_FLASH_OPTKEY2));
    ASSERT_EQ(Optcr() & HW_ORVIK_OPTCR_OPTLOCK, 0u);
  }
  void Control(int bank, std::uint32_t value) { ASSERT_TRUE(board.Write(Reg(bank, HW_ORVIK_CR), value)); }
  // Polls SR as a loader does, one millisecond of board time between reads, until BSY clears.
  std::uint32_t WaitIdle(int bank) {
    for (int i = 0; i < 100'000; ++i) {
      const std::uint32_t sr = Sr(bank);
      if ((sr & HW_ORVIK_SR_BSY) == 0) return sr;
      board.services.Advance(kMs);
    }
    ADD_FAILURE() << "still busy";
    return Sr(bank);
  }
  void ClearFlags(int bank) { ASSERT_TRUE(board.Write(Reg(bank, HW_ORVIK_CCR), 0xFFFFFFFF)); }
  // The words value, value + 1, ... stored into the flash word at unit with PG; the status of its
  // bank after it, flags cleared.
  std::uint32_t Program(std::uint32_t unit, std::uint32_t value) {
    const int bank = BankOf(unit);
    Control(bank, HW_ORVIK_CR_PG);
    for (std::uint32_t i = 0; i < kWord / 4; ++i) EXPECT_TRUE(board.Write(unit + 4 * i, value + i));
    return Finish(bank);
  }
  std::uint32_t Start(int bank, std::uint32_t bits) {
    Control(bank, bits);
    Control(bank, bits | HW_ORVIK_CR_START);
    return Finish(bank);
  }
  std::uint32_t Finish(int bank) {
    const std::uint32_t sr = WaitIdle(bank);
    Control(bank, 0);
    ClearFlags(bank);
    return sr;
  }
  std::uint32_t EraseSector(int bank, std::uint32_t snb) {
    return Start(bank, HW_ORVIK_CR_SER | snb << HW_ORVIK_CR_SNB_SHIFT);
  }
  std::uint32_t Word(std::uint32_t address) { return board.Read(address); }

  TestBoard board;
};

}  // namespace orviktest
}  // namespace sim
