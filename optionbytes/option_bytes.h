// The option-byte engine over the target-access object: reading a device's option bytes into a
// record and its read-protection level. It runs on the thread of its caller, which keeps other
// probe commands out meanwhile.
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

  // Raised when the user declines an erase prompt; only the caller lowers it.
  bool Cancelled() const { return cancelled_; }
  void ClearCancelled() { cancelled_ = false; }

 private:
  ObGroup Group() const { return ObGroupOf(target_.Device().device_id); }
  std::uint32_t Word(std::uint32_t address) { return address ? target_.ReadTargetWord(address) : 0; }

  VortinDBG &target_;
  LoaderEngine &loader_;
  UserInterface &ui_;
  bool cancelled_ = false;
};
