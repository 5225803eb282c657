// The flash controller of the half-word group at 0x40022000 and of the flash-page group at
// 0x40008000, which shares its layout and waits for an enable bit: the flash key lock and the
// option key lock behind it, half-word programming of erased half-words, page erase by address
// and mass erase per bank (0x430's second bank has registers of its own), busy timing on board
// time, and the option half-words: erased by OPTER, programmed by OPTPG with the complement the
// controller computes, loaded into OBR and WRPR at the resets of the device's subgroup (or by
// OBL_LAUNCH), with read-out protection (its regression mass-erases) and write protection.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/hw_flash.h"
#include "sim/board/flash_controller_base.h"
#include "sim/board/hw_halfword_layout.h"

namespace sim {

class HalfWordFlash : public FlashControllerBase {
 public:
  HalfWordFlash(const HalfWordDevice &device, BoardMemories &memories, BoardServices &services,
                const FlashDurations &durations);

  std::uint32_t RegisterBase() const override { return device_.registerBase; }
  std::map<std::string, MmioDevice *> Ports() override {
    return {{"flash", &flashPort_}, {"options", &optionPort_}};
  }
  std::map<std::uint32_t, MmioDevice *> OtherRegisters() override;
  void Reset(ResetCause cause) override;

  bool RefusesWrite(std::uint32_t offset, unsigned size, std::uint32_t value, Initiator who) override;
  int ProtectionLevel() const override { return loaded_.level; }
  bool ReadBlocked(std::uint32_t address, unsigned size) const override;
  std::vector<OptionWord> OptionWords() const override;
  bool SetStartOptions(const std::map<std::string, std::uint32_t> &options, std::string &problem) override;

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

  // One bank's key lock and registers; 0x430's second bank has its own at +0x40. The banks share
  // the controller's one busy state: an operation runs in one bank at a time.
  struct Bank {
    KeyLock lock{HW_FLASH_KEY1, HW_FLASH_KEY2};
    std::uint32_t sr = 0, cr = 0, ar = 0;
    bool erasing = false;  // STRT reads 1 until the erase ends
  };

  bool Enabled() const { return device_.enableAddress == 0 || enable_.on; }
  std::size_t Banks() const { return device_.bank2Start != 0 ? 2 : 1; }
  // The bank whose key, status, control or address register sits at offset (its offset in bank 1's
  // set goes to bankOffset); -1 for any other.
  int BankOfRegister(std::uint32_t offset, std::uint32_t &bankOffset) const;
  std::size_t BankOfAddress(std::uint32_t address) const;
  // The bank's pages: the first and how many.
  std::uint32_t FirstPage(std::size_t bank) const;
  std::uint32_t PageCount(std::size_t bank) const;
  void ReadOptions(std::uint16_t (&options)[8]) const;
  void LoadOptions();
  // Protection under the loaded options.
  bool PageProtected(std::uint32_t page) const;
  bool AnyProtected(std::uint32_t firstPage, std::uint32_t count) const;
  void Complete(std::uint32_t flags) override;
  void WriteControl(Bank &bank, std::uint32_t value);
  void Start(std::size_t bank);
  void EraseOptions();
  void ErasePages(std::uint32_t firstPage, std::uint32_t count, std::uint32_t &flags);
  void Program(std::uint32_t address, unsigned size, std::uint32_t value);
  void ProgramOption(std::uint32_t address, unsigned size, std::uint32_t value);

  const HalfWordDevice &device_;
  FlashArrayPort flashPort_, optionPort_;
  EnableWord enable_;

  std::array<Bank, 2> banks_;
  KeyLock optionLock_;          // behind bank 1's lock
  std::size_t busyBank_ = 0;    // the bank of the operation in progress
  std::uint32_t acr_ = 0;
  HalfWordLoaded loaded_;       // OBR, WRPR and the protection level of the last load
};

}  // namespace sim
