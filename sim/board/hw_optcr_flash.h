// The flash controller of the OPTCR group at 0x40023C00: the flash and option key locks, program
// with PG (AND semantics, the PSIZE width, PSIZE against the supply voltage), sector and mass
// erase through the loaded bank organisation, the OTP area with its lock bytes, busy timing on
// board time, and the options: read from the option images, programmed into them by OPTSTRT and
// in force at once, with read-out protection (the regression's mass erase, level 2), write
// protection and proprietary sectors.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/board/flash_controller_base.h"
#include "sim/board/hw_optcr_layout.h"

namespace sim {

class OptcrFlash : public FlashControllerBase {
 public:
  OptcrFlash(const OptcrDevice &device, BoardMemories &memories, BoardServices &services,
             const FlashDurations &durations);

  std::uint32_t RegisterBase() const override;
  std::map<std::string, MmioDevice *> Ports() override { return {{"flash", &flashPort_}, {"otp", &otpPort_}}; }
  // System reset: locked, registers at their reset values, options loaded from the images.
  void Reset(ResetCause cause) override;

  bool RefusesWrite(std::uint32_t offset, unsigned size, std::uint32_t value, Initiator who) override;
  int ProtectionLevel() const override;
  bool ReadBlocked(std::uint32_t address, unsigned size) const override;
  std::vector<OptionWord> OptionWords() const override;
  bool SetStartOptions(const std::map<std::string, std::uint32_t> &options, std::string &problem) override;

 protected:
  std::uint32_t ReadRegister(std::uint32_t offset, Initiator who) override;
  void WriteRegister(std::uint32_t offset, std::uint32_t value, std::uint32_t lanes, Initiator who) override;

 private:
  std::vector<FlashSector> Sectors() const;
  int OptionRegister(std::uint32_t offset) const;
  void Complete(std::uint32_t flags) override;
  void WriteControl(std::uint32_t value);
  void WriteOption(int reg, std::uint32_t value);
  void Start();
  void Program(std::uint32_t address, unsigned size, std::uint32_t value);
  bool ParallelismAllowed(unsigned width) const;
  bool OtpBlockLocked(std::uint32_t address) const;
  void Erase(const FlashSector &sector, std::uint32_t &flags);
  std::uint32_t ImageValue(int reg) const;
  // Protection under the loaded options.
  bool Proprietary() const;
  bool SectorBit(const std::vector<FlashSector> &sectors, std::size_t index) const;
  bool SectorRefused(const std::vector<FlashSector> &sectors, std::size_t index) const;
  void StartOptions();
  void CommitOptions();

  const OptcrDevice &device_;
  FlashArrayPort flashPort_, otpPort_;

  KeyLock flashLock_, optionLock_;
  std::uint32_t acr_ = 0, sr_ = 0, cr_ = 0;
  bool erasing_ = false;              // STRT reads 1 until the erase ends
  std::uint32_t options_[3] = {};     // OPTCR, OPTCR1, OPTCR2 as written (OPTLOCK apart)
  std::uint32_t loaded_[3] = {};      // the values in force: organisation and protection
  std::uint32_t programming_[3] = {}; // what the option programming in progress stores
  bool optionBusy_ = false;           // OPTSTRT reads 1 until the programming ends
};

}  // namespace sim
