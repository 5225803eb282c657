// The flash controller of 0x450 at 0x52002000: two banks of eight 128-Kbyte sectors, each bank
// with its own key lock, control and status registers; the option key lock behind bank 1's lock;
// programming by 32-byte flash words of eight word stores into erased units; sector, bank and
// mass erase; busy timing on board time; and the options: pending values committed to the option
// images by OPTSTART, which then asks the board for the option-reload reset that loads them, with
// read-out protection (the regression's mass erase, level 2), write-protected sectors, proprietary
// and secure areas, the bank swap, and the port behind the secure-area service.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "common/hw_flash.h"
#include "sim/board/flash_controller_base.h"
#include "sim/board/hw_orvik_layout.h"

namespace sim {

class OrvikFlash : public FlashControllerBase {
 public:
  OrvikFlash(BoardMemories &memories, BoardServices &services, const FlashDurations &durations);

  std::uint32_t RegisterBase() const override;
  std::map<std::string, MmioDevice *> Ports() override { return {{"flash", &flashPort_}}; }
  void Reset(ResetCause cause) override;

  bool RefusesWrite(std::uint32_t offset, unsigned size, std::uint32_t value, Initiator who) override;
  int ProtectionLevel() const override;
  bool ReadBlocked(std::uint32_t address, unsigned size) const override;
  // CM7's BOOT_ADD0 from the loaded BOOT7 option.
  std::optional<std::uint32_t> BootAddress() const override;
  std::vector<OptionWord> OptionWords() const override;
  bool SetStartOptions(const std::map<std::string, std::uint32_t> &options, std::string &problem) override;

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

  // The option words in image order (kOrvikOptsr ... bank 2's WPSN).
  using OptionValues = std::array<std::uint32_t, kOrvikFlashExchanged>;
  // A range of the flash memory, as offsets from its base.
  struct Range {
    std::uint32_t begin = 0, end = 0;
    bool Overlaps(const Range &other) const { return begin < other.end && other.begin < end; }
  };

  // Each bank runs its operations with a busy state of its own; the controller's is the option
  // commit's.
  void Complete(std::uint32_t flags) override;
  void Update();
  void Complete(Bank &bank, std::uint32_t flags);
  bool WaitForOperation(Bank &bank);
  void WriteControl(Bank &bank, std::uint32_t value);
  void Start(Bank &bank, std::uint32_t firstSector);
  void MassErase();
  void EraseSectors(std::uint32_t first, std::uint32_t count, std::uint32_t &flags);
  void Program(std::uint32_t address, unsigned size, std::uint32_t value);
  void ProgramWord(Bank &bank);

  // Options and what they protect.
  std::uint32_t PhysicalWord(std::uint32_t word) const;
  Range AreaOf(std::uint32_t word) const;
  bool Refused(const Range &range) const;
  bool InArea(const Range &range) const;
  void LoadOptions();
  void ExchangeBanks();
  void StartCommit();
  bool Regression() const;
  void CommitOptions();
  void EraseForRegression();
  void StoreImage(std::uint32_t word, std::uint32_t value);
  void ApplyService(std::uint32_t count);

  FlashArrayPort flashPort_;

  std::array<Bank, 2> banks_;
  KeyLock optionLock_;
  OptionValues current_{};      // the values in force, bank words by physical bank
  OptionValues pending_{};      // what the PRG registers hold, bank words by logical bank
  OptionValues programming_{};  // what the commit in progress stores, by physical bank
  bool committing_ = false;    // OPTSTART reads 1 until the commit ends
  // What the last option load put in force: the protection level and the bank swap.
  std::uint8_t loadedRdp_ = HW_ORVIK_RDP_LEVEL0;
  bool swapped_ = false;
  std::uint32_t serviceRecords_ = 0;
};

}  // namespace sim
