/*
 * Serves the debug unit's registers from stored values; reads ignore the clock gate, which holds
 * back writes only.
 */
#include "sim/board/hw_debug_unit.h"

namespace sim {

std::uint32_t DebugUnit::ReadRegister(std::uint32_t offset, Initiator) {
  switch (offset) {
    case kIdcode: return idcode_;
    case kCr: return cr_;
    case kApb1Freeze: return apb1Freeze_;
    case kApb2Freeze: return apb2Freeze_;
    default: return 0;
  }
}

void DebugUnit::WriteRegister(std::uint32_t offset, std::uint32_t value, std::uint32_t lanes, Initiator) {
  // With clock_ null there is no gate; otherwise a write while every clockMask_ bit reads 0 is
  // dropped silently.
  if (clock_ && (clock_->Value() & clockMask_) == 0) return;
  switch (offset) {
    case kCr: cr_ = Merge(cr_, value, lanes & kCrBits); break;
    case kApb1Freeze: apb1Freeze_ = Merge(apb1Freeze_, value, lanes); break;
    case kApb2Freeze: apb2Freeze_ = Merge(apb2Freeze_, value, lanes); break;
    // A write to IDCODE ends here and changes nothing.
    default: break;
  }
}

}  // namespace sim
