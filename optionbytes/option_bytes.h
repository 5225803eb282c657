// The option-byte engine over the target-access object: reading a device's option bytes into a
// record, programming a whole record into it by the sequence of its group (unlocking, erasing,
// programming, reloading, the read-protection regression and its erase prompt), and verifying the
// result. It runs on the thread of its caller, which keeps other probe commands out meanwhile.
// Results: 1 success, 4 failure, 170 refused (the user has been told); values combined by OR can
// be others, all meaning failure. Every wait for the device is bounded and refreshes the watchdogs.
#pragma once

#include <cstdint>

#include "common/user_interface.h"
#include "loader/loader_engine.h"
#include "optionbytes/ob_layout.h"
#include "optionbytes/ob_registers.h"
#include "target/vortin_dbg.h"

class OptionBytes {
 public:
  OptionBytes(VortinDBG &target, LoaderEngine &loader, UserInterface &ui)
      : target_(target), loader_(loader), ui_(ui) {}

  // Fills the record from the device, after preparing the core as for a loader (a failure there
  // is reported and reading goes on). The record starts as all zeroes; fields the device's group
  // does not have stay zero.
  void ReadOptionBytes(OB_STRUCT &record);
  // 0, 1 or 2 (the flash-page group and half-word subgroup 1: 0 or 1).
  std::uint32_t ReadProtectionLevel();

  // Programs the record; prompts (erase questions, the refusal box) only when allowed and not
  // quiet. Declining an erase prompt writes nothing, raises the cancelled flag and returns 1.
  int ApplyOptionBytes(OB_STRUCT record, bool prompts);
  // 1 when the device holds the record (under the group's masks), else 4.
  int VerifyOptionBytes(OB_STRUCT expected);

  // The primitives of the sequences.
  int UnlockOptionBytes();                 // 1 unlocked, 0 failed
  int EraseOptionBytes();                  // 1 or 0: half-word and flash-page groups
  int ProgramReadProtection(std::uint32_t level, std::uint32_t sprmod = 0);
  int ProgramUserOptions(OB_STRUCT &record);  // sets the record's summary
  int ProgramUserData(std::uint8_t value, int which);  // data0 (0) or data1 (1)
  int ProgramWriteProtection(std::uint32_t wrp1, std::uint32_t wrp2, std::uint32_t wrp3, std::uint32_t wrp4);
  int ProgramWrpAreas(const OB_STRUCT &record);
  int ProgramProtectedAreas(const OB_STRUCT &record);
  int ReloadOptionBytes();
  // One half-word of the half-word group's option area through the routine in target RAM: 1 or 4.
  int OptionHalfwordRoutine(std::uint16_t value, std::uint32_t address);

  // Raised when the user declines an erase prompt; only the caller lowers it.
  bool Cancelled() const { return cancelled_; }
  void ClearCancelled() { cancelled_ = false; }

 private:
  ObGroup Group() const { return ObGroupOf(target_.Device().device_id); }
  std::uint32_t Id() const { return target_.Device().device_id; }
  std::uint32_t Word(std::uint32_t address) { return address ? target_.ReadTargetWord(address) : 0; }
  bool Write(std::uint32_t address, std::uint32_t value);
  void Sleep(int ms);
  // Polls the status register until the busy bits read 0: false after cycles polls of ms each.
  bool WaitNotBusy(std::uint32_t sr, std::uint32_t busy, int cycles, int ms);
  // The same with a bound in time, for the waits the device has no cycle count for.
  bool WaitNotBusyFor(std::uint32_t sr, std::uint32_t busy, int seconds);
  int UnlockFlash();
  // 0x450 with its second core: bit 16 of the package word, read with its block's clock on.
  bool OrvikHasSecondCore();
  int UnlockProgramMemory();
  int Reconnect();  // the attach again, with the connection settings in use
  bool PromptsShown(bool prompts) const { return prompts && !ui_.IsQuiet(); }
  bool Ask(bool prompts, const char *question);
  void Log(const char *line) { ui_.LogMessage(line, log_kind::kInfo, false); }
  int WriteFlashPageOption(std::uint32_t address, std::uint8_t value);
  int Verify(OB_STRUCT expected, const OB_STRUCT *current, const OB_STRUCT &requested);
  int ApplyOptcr(OB_STRUCT &r, const OB_STRUCT &c, bool prompts);
  int ApplyOptr(OB_STRUCT &r, const OB_STRUCT &c, bool prompts);
  int ApplyPecr(OB_STRUCT &r, const OB_STRUCT &c, bool prompts);
  int ApplyHalfWord(OB_STRUCT &r);

  VortinDBG &target_;
  LoaderEngine &loader_;
  UserInterface &ui_;
  bool cancelled_ = false;
};
