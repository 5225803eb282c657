// The flash controller of 0x450 at 0x52002000: two banks of eight 128-Kbyte sectors, each bank
// with its own key lock, control and status registers; the option key lock behind bank 1's lock;
// programming by 32-byte flash words of eight word stores into erased units; sector, bank and
// mass erase; busy timing on board time; and the option registers at their factory values (their
// programming comes later: OPTSTART does nothing yet).
#pragma once

#include <array>
#include <cstdint>

#include "common/hw_flash.h"
#include "sim/board/flash_controller_base.h"

namespace sim {

class OrvikFlash : public FlashControllerBase {
 public:
  OrvikFlash(BoardMemories &memories, BoardServices &services, const FlashDurations &durations);

  std::uint32_t RegisterBase() const override;
  std::map<std::string, MmioDevice *> Ports() override { return {{"flash", &flashPort_}}; }
  void Reset(ResetCause cause) override;

  bool RefusesWrite(std::uint32_t offset, unsigned size, std::uint32_t value, Initiator who) override;

 protected:
  std::uint32_t ReadRegister(std::uint32_t offset, Initiator who) override;
  void WriteRegister(std::uint32_t offset, std::uint32_t value, std::uint32_t lanes, Initiator who) override;

 private:
  // One bank's registers and state.
  struct Bank {
    KeyLock lock{HW_FLASH_KEY1, HW_FLASH_KEY2};
    FlashBusy busy;
    std::uint32_t cr = 0, sr = 0;
    bool erasing = false;  // START reads 1 until the erase ends
    // The flash word being filled: its address and the words stored so far.
    std::uint32_t unit = 0;
    unsigned filled = 0;
    std::array<std::uint8_t, 32> word{};
  };

  // Each bank runs its operations with a busy state of its own, so none runs on the controller's.
  void Complete(std::uint32_t) override {}
  void Update();
  void Complete(Bank &bank, std::uint32_t flags);
  bool WaitForOperation(Bank &bank);
  void WriteControl(Bank &bank, std::uint32_t value);
  void Start(Bank &bank, std::uint32_t firstSector);
  void MassErase();
  void EraseSectors(std::uint32_t first, std::uint32_t count, std::uint32_t &flags);
  void Program(std::uint32_t address, unsigned size, std::uint32_t value);
  void ProgramWord(Bank &bank);

  FlashArrayPort flashPort_;

  std::array<Bank, 2> banks_;
  KeyLock optionLock_;
  std::array<std::uint32_t, 9> pending_{};  // what the pending option registers hold
};

}  // namespace sim
