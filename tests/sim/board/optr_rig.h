// An OPTR-group board (0x415, 0x470, 0x460, 0x495) driven through the debug side of the bus, on
// board time the test moves by hand, with the register sequences a loader and the option-byte
// engine use.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "common/hw_flash.h"
#include "tests/sim/board/fake_board_services.h"

namespace sim {
namespace optrtest {

constexpr std::uint32_t kFlash = 0x08000000;
constexpr std::uint32_t KB = 1024;
constexpr std::uint64_t kMs = 1'000'000;

inline BoardOptions Options(std::uint16_t device, std::uint32_t flashKb = 0, std::uint32_t optrAddress = 0,
                     std::uint32_t optr = 0) {
  BoardOptions options = TestBoard::Options(device);
  options.flashKb = flashKb;
  if (optrAddress != 0) options.factoryWords[optrAddress] = optr;
  return options;
}

// 0x415 at 512 Kbytes with DUALBANK set or clear in its option image; 0x470 with DBANK clear,
// given by a factory word at the OPTR address (the device keeps no image).
inline BoardOptions Small415(bool dualBank) {
  const std::uint32_t optr = dualBank ? 0xFFEFF8AA : 0xFFCFF8AA;
  BoardOptions options = Options(0x415, 512, HW_OPTR_IMAGE_BANK1, optr);
  options.factoryWords[HW_OPTR_IMAGE_BANK1 + 4] = ~optr;
  return options;
}
inline BoardOptions SingleBank470() { return Options(0x470, 0, HW_OPTR_OPTR, 0x3FAFF8AA); }

inline std::uint32_t FlashEnd(const BoardOptions &options) {
  return kFlash + (options.flashKb ? options.flashKb * KB : FindDeviceModel(options.device)->flashSize);
}

class Flash {
 public:
  explicit Flash(const BoardOptions &options)
      : base(options.device == 0x495 ? HW_PELAR_FLASH_BASE : HW_OPTR_FLASH_BASE), board(options) {}

  // A register of this board's controller, by its address in the OPTR group's block.
  std::uint32_t Reg(std::uint32_t address) const { return base + (address - HW_OPTR_FLASH_BASE); }
  std::uint32_t Sr() { return board.Read(Reg(HW_OPTR_SR)); }
  std::uint32_t Cr() { return board.Read(Reg(HW_OPTR_CR)); }
  bool Key(std::uint32_t key) { return board.Write(Reg(HW_OPTR_KEYR), key); }
  bool OptionKey(std::uint32_t key) { return board.Write(Reg(HW_OPTR_OPTKEYR), key); }
  void Unlock() {
    ASSERT_TRUE(Key(HW_FLASH_KEY1));
    ASSERT_TRUE(Key(HW_FLASH_KEY2));
    ASSERT_EQ(Cr() & HW_OPTR_CR_LOCK, 0u);
  }
  void Control(std::uint32_t value) { ASSERT_TRUE(board.Write(Reg(HW_OPTR_CR), value)); }
  // Polls SR as a loader does, one millisecond of board time between reads, until BSY clears.
  std::uint32_t WaitIdle(int maxPolls = 100'000) {
    for (int i = 0; i < maxPolls; ++i) {
      const std::uint32_t sr = Sr();
      if ((sr & HW_OPTR_SR_BSY) == 0) return sr;
      board.services.Advance(kMs);
    }
    ADD_FAILURE() << "still busy";
    return Sr();
  }
  void ClearFlags() { ASSERT_TRUE(board.Write(Reg(HW_OPTR_SR), 0xFFFFFFFF)); }
  // One double word with PG; the status after it, flags cleared.
  std::uint32_t Program(std::uint32_t address, std::uint32_t low, std::uint32_t high) {
    Control(HW_OPTR_CR_PG);
    EXPECT_TRUE(board.Write(address, low));
    EXPECT_TRUE(board.Write(address + 4, high));
    const std::uint32_t sr = WaitIdle();
    Control(0);
    ClearFlags();
    return sr;
  }
  std::uint32_t Start(std::uint32_t bits) {
    Control(bits);
    Control(bits | HW_OPTR_CR_STRT);
    const std::uint32_t sr = WaitIdle();
    Control(0);
    ClearFlags();
    return sr;
  }
  std::uint32_t ErasePage(std::uint32_t pnb, bool bank2) {
    return Start(HW_OPTR_CR_PER | pnb << HW_OPTR_CR_PNB_SHIFT | (bank2 ? HW_OPTR_CR_BKER : 0));
  }
  std::uint32_t Word(std::uint32_t address) { return board.Read(address); }

  void UnlockOptions() {
    Unlock();
    ASSERT_TRUE(OptionKey(HW_FLASH_OPTKEY1));
    ASSERT_TRUE(OptionKey(HW_FLASH_OPTKEY2));
    ASSERT_EQ(Cr() & HW_OPTR_CR_OPTLOCK, 0u);
  }
  // The engine's sequence: unlock, write the option registers (address, value pairs), OPTSTRT,
  // wait while BSY; the status after it.
  std::uint32_t Commit(const std::vector<std::uint32_t> &writes) {
    UnlockOptions();
    for (std::size_t i = 0; i + 1 < writes.size(); i += 2) EXPECT_TRUE(board.Write(Reg(writes[i]), writes[i + 1]));
    Control(HW_OPTR_CR_OPTSTRT);
    return WaitIdle();
  }
  // OBL_LAUNCH, then the option-reload reset the board performs for it.
  void Reload() {
    const int before = board.services.optionReloads;
    Control(HW_OPTR_CR_OBL_LAUNCH);
    EXPECT_EQ(board.services.optionReloads, before + 1);
    board.hardware.SystemReset(ResetCause::kOptionReload);
  }
  // Commit and reload: the values in force.
  std::uint32_t Apply(const std::vector<std::uint32_t> &writes) {
    const std::uint32_t sr = Commit(writes);
    Reload();
    return sr;
  }
  std::uint32_t OptrWithRdp(std::uint8_t rdp) { return (Word(Reg(HW_OPTR_OPTR)) & ~0xFFu) | rdp; }
  int Level() const { return board.hardware.ProtectionLevel(); }
  bool Blocked(std::uint32_t address) const { return board.hardware.ReadBlocked(address, 4); }
  // Programs a double word of zeros at each address, flags cleared.
  void Fill(std::initializer_list<std::uint32_t> addresses) {
    Unlock();
    for (std::uint32_t a : addresses) EXPECT_EQ(Program(a, 0, 0), HW_OPTR_SR_EOP) << std::hex << a;
  }

  const std::uint32_t base;
  TestBoard board;
};

}  // namespace optrtest
}  // namespace sim
