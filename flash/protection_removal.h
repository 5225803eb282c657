// Lifting the protection that stands in the way of programming: read-out protection (which
// erases the flash), sector read protection over the pages a file touches, and write protection,
// which is put back after programming from the record saved here. Questions are asked only when
// interactive; the changes go through the option-byte engine.
#pragma once

#include <cstdint>

#include "common/user_interface.h"
#include "files/file_mng.h"
#include "optionbytes/ob_struct.h"
#include "optionbytes/option_bytes.h"
#include "target/vortin_dbg.h"

// What a removal leaves for the program run that follows it.
struct ProtectionState {
  OB_STRUCT saved;          // the record as the removal received it
  bool restoreWrp = false;  // write protection is to be put back after programming
};

// The record with every write-protection bit, area and protected area made empty.
void LiftProtection(OB_STRUCT &record, const DeviceParameters &device);

class ProtectionRemoval {
 public:
  ProtectionRemoval(VortinDBG &target, OptionBytes &options, UserInterface &ui)
      : target_(target), options_(options), ui_(ui) {}

  // Looks at the record just read from the device and lifts what programming needs lifted;
  // programMode words the questions and status for programming. binaryStart is where a raw binary
  // file goes. False: the user declined, or the protection could not be lifted.
  bool PrepareProtection(const CFileMng &file, OB_STRUCT record, bool interactive, bool programMode,
                         std::uint32_t binaryStart);
  // Lifts sector read protection when a page the file touches is read-protected.
  bool RemoveSectorReadProtection(const CFileMng &file, OB_STRUCT record, bool interactive, std::uint32_t binaryStart);

  ProtectionState &State() { return state_; }

 private:
  bool FileTouchesReadProtectedPage(const CFileMng &file, const OB_STRUCT &record, std::uint32_t binaryStart) const;

  VortinDBG &target_;
  OptionBytes &options_;
  UserInterface &ui_;
  ProtectionState state_;
};
