// The flash controller of the OPTR group and of its 0x460 variant at 0x40022000, and of 0x495 at
// 0x58004000 with the second core's windows onto SR and CR: the flash key lock and the option key
// lock behind it, double-word programming of erased units, page erase and bank erase through the
// loaded organisation, the OTP area, busy timing on board time, and the option registers read from
// the option images (their programming comes later: OPTSTRT and OBL_LAUNCH do nothing yet).
#pragma once

#include <cstdint>
#include <vector>

#include "sim/board/flash_controller_base.h"
#include "sim/board/hw_optr_layout.h"

namespace sim {

class OptrFlash : public FlashControllerBase {
 public:
  OptrFlash(const OptrDevice &device, BoardMemories &memories, BoardServices &services,
            const FlashDurations &durations);

  std::uint32_t RegisterBase() const override;
  std::map<std::string, MmioDevice *> Ports() override { return {{"flash", &flashPort_}, {"otp", &otpPort_}}; }
  void Reset(ResetCause cause) override;

  bool RefusesWrite(std::uint32_t offset, unsigned size, std::uint32_t value, Initiator who) override;

 protected:
  std::uint32_t ReadRegister(std::uint32_t offset, Initiator who) override;
  void WriteRegister(std::uint32_t offset, std::uint32_t value, std::uint32_t lanes, Initiator who) override;

 private:
  OptrOrganisation Organisation() const { return OptrOrganisationOf(device_, flashSize_, loadedOptr_); }
  std::uint32_t FactoryValue(const OptrOptionRegister &reg) const;
  int OptionIndex(std::uint32_t offset) const;
  void Complete(std::uint32_t flags) override;
  void WriteControl(std::uint32_t value);
  void StartOptionProgramming();
  void Start();
  void ErasePages(std::uint32_t firstPage, std::uint32_t count, std::uint32_t &flags);
  void Program(std::uint32_t address, unsigned size, std::uint32_t value);
  void ProgramDoubleWord(std::uint32_t address, std::uint64_t value);

  const OptrDevice &device_;
  FlashArrayPort flashPort_, otpPort_;
  std::vector<OptrOptionRegister> optionRegisters_;
  std::uint32_t crStored_ = 0;

  KeyLock flashLock_, optionLock_;
  std::uint32_t acr_ = 0, sr_ = 0, cr_ = 0;
  bool erasing_ = false;                // STRT reads 1 until the erase ends
  bool halfWritten_ = false;            // the first word of a double word is latched
  std::uint32_t pendingAddress_ = 0, pendingLow_ = 0;
  std::vector<std::uint32_t> options_;  // the option registers as written (pending values)
  std::uint32_t loadedOptr_ = 0;        // the OPTR value in force: it chooses the organisation
};

}  // namespace sim
