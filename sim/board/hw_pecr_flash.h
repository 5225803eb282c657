// The flash controller of the PECR group, register set A at 0x40023C00 or set B at 0x40022000:
// the PECR lock and the program-memory and option locks behind it, word and half-page programming
// of erased (zero) program memory, page erase by a store with ERASE and PROG, data EEPROM that
// erases itself on every write, busy timing on board time, and the options: option words
// programmed by 32-bit stores behind OPTLOCK, loaded into OPTR and WRPROTx at power-on and by
// OBL_LAUNCH, with read-out protection (level 1 closing the memories after an intrusion, the
// regression's erase after the reload, level 2), write protection and proprietary sectors.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/board/flash_controller_base.h"
#include "sim/board/hw_pecr_layout.h"

namespace sim {

class PecrFlash : public FlashControllerBase {
 public:
  PecrFlash(const PecrDevice &device, BoardMemories &memories, BoardServices &services,
            const FlashDurations &durations);

  std::uint32_t RegisterBase() const override { return device_.registerBase; }
  std::map<std::string, MmioDevice *> Ports() override;
  // Locked, registers at their reset values; the options load at power-on and option reload only.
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
  std::uint32_t StoredValue(const PecrOptionRegister &reg, bool &valid) const;
  void LoadOptions();
  void Regress();
  void Complete(std::uint32_t flags) override;
  void WriteControl(std::uint32_t value);
  // Protection under the loaded options.
  bool Proprietary() const;  // WPRMOD: cleared WRPROT bits are proprietary sectors
  bool WrpBit(std::uint32_t address) const;
  bool Protected(std::uint32_t address) const;
  bool InEeprom(std::uint32_t address, unsigned size) const;
  // The option words.
  int OptionHalf(std::uint32_t address) const;  // 2 * register + half; -1: not an option word
  void WriteOptionWord(std::uint32_t address, unsigned size, std::uint32_t value);
  // Refuses a store the controller cannot take now (locked, error pending, wrong size); true when
  // it may go on.
  bool Accepts(bool locked, unsigned size, bool wordsOnly);
  void WriteProgramMemory(std::uint32_t address, unsigned size, std::uint32_t value);
  void ErasePage(std::uint32_t address);
  void LatchHalfPage(std::uint32_t address, std::uint32_t value);
  std::uint32_t ProgramWords(std::uint32_t address, const std::uint32_t *words, std::uint32_t count);
  void WriteEeprom(std::uint32_t address, unsigned size, std::uint32_t value);

  const PecrDevice &device_;
  FlashArrayPort flashPort_, eepromPort_, optionPort_, optionPort2_;
  std::vector<PecrOptionRegister> optionRegisters_;
  std::uint8_t *eeprom_ = nullptr;
  std::uint32_t eepromBase_ = 0, eepromSize_ = 0;

  KeyLock peLock_, programLock_, optionLock_;
  std::uint32_t acr_ = 0, pecr_ = 0, sr_ = 0;
  std::vector<std::uint32_t> loaded_;      // the option registers as loaded
  std::vector<std::uint32_t> halfPage_;    // words of a half page written so far
  std::uint32_t halfPageAddress_ = 0;
  bool optionBusy_ = false;           // an option word is being programmed
  std::uint32_t optionAddress_ = 0, optionWord_ = 0;
};

}  // namespace sim
