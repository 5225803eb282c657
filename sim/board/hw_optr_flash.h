// The flash controller of the OPTR group and of its 0x460 variant at 0x40022000, and of 0x495 at
// 0x58004000 with the second core's windows onto SR and CR: the flash key lock and the option key
// lock behind it, double-word programming of erased units, page erase and bank erase through the
// loaded organisation, the OTP area, busy timing on board time, and the options: written to
// pending registers, committed to the option images by OPTSTRT, loaded at power-on and by
// OBL_LAUNCH, with read-out protection (its regression, level 2), write-protected and protected
// areas, and 0x495's secure pages.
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
  // Every reset locks and puts the registers back to the loaded options; power-on and the option
  // reload load them from the images first.
  void Reset(ResetCause cause) override;

  bool RefusesWrite(std::uint32_t offset, unsigned size, std::uint32_t value, Initiator who) override;
  int ProtectionLevel() const override;
  // Shared registers and reads count as the first core's.
  bool ReadBlocked(std::uint32_t address, unsigned size) const override { return ReadBlockedFrom(0, address, size); }
  // 0x495's second core and its access port own the secure pages and their settings.
  MmioDevice *CoreRegisters(int core) override;
  bool ReadBlockedFrom(int core, std::uint32_t address, unsigned size) const override;
  std::vector<OptionWord> OptionWords() const override;
  bool SetStartOptions(const std::map<std::string, std::uint32_t> &options, std::string &problem) override;

 protected:
  std::uint32_t ReadRegister(std::uint32_t offset, Initiator who) override;
  void WriteRegister(std::uint32_t offset, std::uint32_t value, std::uint32_t lanes, Initiator who) override;

 private:
  // The register block as 0x495's second core and its access port reach it: the block itself,
  // told that writes come from that side.
  class SecondCoreView : public MmioDevice {
   public:
    explicit SecondCoreView(OptrFlash &flash) : flash_(flash) {}
    std::uint32_t Read(std::uint32_t offset, unsigned size, Initiator who) override {
      return flash_.Read(offset, size, who);
    }
    void Write(std::uint32_t offset, unsigned size, std::uint32_t value, Initiator who) override;
    bool Faults(std::uint32_t offset, unsigned size, bool write, Initiator who) override {
      return static_cast<MmioDevice &>(flash_).Faults(offset, size, write, who);
    }
    bool RefusesWrite(std::uint32_t offset, unsigned size, std::uint32_t value, Initiator who) override {
      return flash_.RefusesWrite(offset, size, value, who);
    }

   private:
    OptrFlash &flash_;
  };

  // [begin, end) as offsets into the flash.
  struct Span {
    std::uint32_t begin, end;
  };

  OptrOrganisation Organisation() const { return OptrOrganisationOf(device_, flashSize_, loaded_[kOptrIndex]); }
  std::uint32_t FactoryValue(const OptrOptionRegister &reg) const;
  void LoadOptions();
  int OptionIndex(std::uint32_t offset) const;
  void Complete(std::uint32_t flags) override;
  void WriteControl(std::uint32_t value);
  void StartOptionProgramming();
  void CommitOptions();
  void KeepProtectedAreas();
  void Start();
  void ErasePages(std::uint32_t firstPage, std::uint32_t count, std::uint32_t &flags);
  void Program(std::uint32_t address, unsigned size, std::uint32_t value);
  void ProgramDoubleWord(std::uint32_t address, std::uint64_t value);
  // Protection under the loaded options.
  std::vector<Span> ProtectedAreas(const std::vector<std::uint32_t> &options) const;
  bool WriteProtected(std::uint32_t page) const;
  std::uint32_t SecureStart() const;  // 0x495's secure pages from here; the flash size: none
  bool Refused(Span span) const;      // a program or erase of span
  void EraseKeeping(Span span, const std::vector<Span> &kept);

  const OptrDevice &device_;
  FlashArrayPort flashPort_, otpPort_;
  std::vector<OptrOptionRegister> optionRegisters_;
  std::uint32_t crStored_ = 0;

  KeyLock flashLock_, optionLock_;
  std::uint32_t acr_ = 0, sr_ = 0, cr_ = 0;
  bool erasing_ = false;                // STRT reads 1 until the erase ends
  bool halfWritten_ = false;            // the first word of a double word is latched
  std::uint32_t pendingAddress_ = 0, pendingLow_ = 0;
  std::vector<std::uint32_t> options_;      // the option registers as written (pending values)
  std::vector<std::uint32_t> loaded_;       // the values in force since the last load
  std::vector<std::uint32_t> programming_;  // what the option programming in progress stores
  bool optionBusy_ = false;                 // option programming in progress
  bool reloading_ = false;                  // OBL_LAUNCH asked for the reload; the board resets
  bool secondCoreControl_ = false;          // 0x495: the second core's side set the operation up
  bool secondSide_ = false;                 // 0x495: the write in progress is the second core's side
  SecondCoreView secondCoreView_{*this};
};

}  // namespace sim
