// The flash controller of the half-word group at 0x40022000 and of the flash-page group at
// 0x40008000, which shares its layout and waits for an enable bit: the flash key lock and the
// option key lock behind it, half-word programming of erased half-words, page erase by address
// and mass erase, busy timing on board time, and OBR and WRPR read from the option half-words
// (their programming comes later: OPTPG, OPTER and OBL_LAUNCH do nothing yet).
#pragma once

#include <cstdint>

#include "sim/board/flash_controller_base.h"
#include "sim/board/hw_halfword_layout.h"

namespace sim {

class HalfWordFlash : public FlashControllerBase {
 public:
  HalfWordFlash(const HalfWordDevice &device, BoardMemories &memories, BoardServices &services,
                const FlashDurations &durations);

  std::uint32_t RegisterBase() const override { return device_.registerBase; }
  std::map<std::string, MmioDevice *> Ports() override { return {{"flash", &flashPort_}}; }
  std::map<std::uint32_t, MmioDevice *> OtherRegisters() override;
  void Reset() override;

  bool RefusesWrite(std::uint32_t offset, unsigned size, std::uint32_t value, Initiator who) override;

 protected:
  std::uint32_t ReadRegister(std::uint32_t offset, Initiator who) override;
  void WriteRegister(std::uint32_t offset, std::uint32_t value, std::uint32_t lanes, Initiator who) override;

 private:
  // The flash-page group's enable word: bit 0 set, the controller answers.
  class EnableWord : public RegisterBlock {
   public:
    bool on = false;

   protected:
    std::uint32_t ReadRegister(std::uint32_t offset, Initiator) override { return offset == 0 && on ? 1u : 0u; }
    void WriteRegister(std::uint32_t offset, std::uint32_t value, std::uint32_t lanes, Initiator) override {
      if (offset == 0 && (lanes & 1u)) on = value & 1u;
    }
  };

  bool Enabled() const { return device_.enableAddress == 0 || enable_.on; }
  void LoadOptions();
  void Complete(std::uint32_t flags) override;
  void WriteControl(std::uint32_t value);
  void Start();
  void ErasePages(std::uint32_t firstPage, std::uint32_t count, std::uint32_t &flags);
  void Program(std::uint32_t address, unsigned size, std::uint32_t value);

  const HalfWordDevice &device_;
  FlashArrayPort flashPort_;
  EnableWord enable_;

  KeyLock flashLock_, optionLock_;
  std::uint32_t acr_ = 0, sr_ = 0, cr_ = 0, ar_ = 0, obr_ = 0, wrpr_ = 0;
  bool erasing_ = false;  // STRT reads 1 until the erase ends
};

}  // namespace sim
