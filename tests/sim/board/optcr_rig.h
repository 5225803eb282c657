// An OPTCR-group board driven through the debug side of the bus, on board time the test moves by
// hand, with the register sequences a loader and the option-byte engine use.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "common/hw_flash.h"
#include "tests/sim/board/fake_board_services.h"

namespace sim {
namespace optcrtest {

constexpr std::uint32_t kFlash = 0x08000000;
constexpr std::uint32_t KB = 1024;
constexpr std::uint64_t kMs = 1'000'000;
constexpr std::uint32_t kX8 = HW_OPTCR_CR_PSIZE_X8, kX16 = HW_OPTCR_CR_PSIZE_X16, kX32 = HW_OPTCR_CR_PSIZE_X32,
                        kX64 = HW_OPTCR_CR_PSIZE_X64;

inline BoardOptions Options(std::uint16_t device, std::uint32_t flashKb = 0, std::uint32_t optionAddress = 0,
                     std::uint32_t optionHalf = 0) {
  BoardOptions options = TestBoard::Options(device);
  options.flashKb = flashKb;
  if (optionAddress != 0) options.factoryWords[optionAddress] = optionHalf;
  return options;
}

// The option image half-words that hold OPTCR bits 31:16.
constexpr std::uint32_t kOptcrHigh = 0x1FFFC008, kOptcrHigh451 = 0x1FFF0008;
inline std::uint32_t FlashEnd(const BoardOptions &options) {
  return kFlash + (options.flashKb ? options.flashKb * KB : FindDeviceModel(options.device)->flashSize);
}

inline BoardOptions TwoBanks1M() { return Options(0x419, 1024, kOptcrHigh, 0x4FFF); }  // DB1M
inline BoardOptions DualBank451() { return Options(0x451, 0, kOptcrHigh451, 0xDFFF); }  // nDBANK clear

class Flash {
 public:
  explicit Flash(const BoardOptions &options) : board(options) {}

  std::uint32_t Sr() { return board.Read(HW_OPTCR_SR); }
  std::uint32_t Cr() { return board.Read(HW_OPTCR_CR); }
  bool Key(std::uint32_t key) { return board.Write(HW_OPTCR_KEYR, key); }
  void Unlock() {
    ASSERT_TRUE(Key(HW_FLASH_KEY1));
    ASSERT_TRUE(Key(HW_FLASH_KEY2));
    ASSERT_EQ(Cr() & HW_OPTCR_CR_LOCK, 0u);
  }
  void Control(std::uint32_t value) { ASSERT_TRUE(board.Write(HW_OPTCR_CR, value)); }
  // Polls SR as a loader does, one millisecond of board time between reads, until BSY clears.
  std::uint32_t WaitIdle(int maxPolls = 100'000) {
    for (int i = 0; i < maxPolls; ++i) {
      const std::uint32_t sr = Sr();
      if ((sr & HW_OPTCR_SR_BSY) == 0) return sr;
      board.services.Advance(kMs);
    }
    ADD_FAILURE() << "still busy";
    return Sr();
  }
  void ClearFlags() { ASSERT_TRUE(board.Write(HW_OPTCR_SR, 0xFFFFFFFF)); }
  // One program of size bytes with PSIZE; the status after it.
  std::uint32_t Program(std::uint32_t address, std::uint32_t value, unsigned size = 4, std::uint32_t psize = kX32) {
    Control(HW_OPTCR_CR_PG | psize);
    EXPECT_TRUE(board.Write(address, value, 0, size));
    const std::uint32_t sr = WaitIdle();
    Control(0);
    return sr;
  }
  void Start(std::uint32_t bits) {
    Control(bits | kX32);
    Control(bits | kX32 | HW_OPTCR_CR_STRT);
  }
  std::uint32_t EraseSector(std::uint32_t snb) {
    Start(HW_OPTCR_CR_SER | snb << HW_OPTCR_CR_SNB_SHIFT);
    return WaitIdle();
  }
  std::uint32_t Word(std::uint32_t address) { return board.Read(address); }

  TestBoard board;
};

}  // namespace optcrtest
}  // namespace sim
