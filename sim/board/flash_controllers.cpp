// Which controller each device's board gets.
#include "sim/board/device_model.h"
#include "sim/board/flash_controller.h"
#include "sim/board/hw_halfword_flash.h"
#include "sim/board/hw_optcr_flash.h"
#include "sim/board/hw_optr_flash.h"
#include "sim/board/hw_orvik_flash.h"
#include "sim/board/hw_pecr_flash.h"

namespace sim {

// Tries each group's lookup with model.id in turn; the first that returns an entry decides the
// controller, which is built on that entry, so an ID known to two groups would go to the earlier
// one. Only the ID is taken from the model.
std::unique_ptr<FlashController> MakeFlashController(const DeviceModel &model, BoardMemories &memories,
                                                     BoardServices &services, const FlashDurations &durations) {
  if (const OptcrDevice *device = FindOptcrDevice(model.id)) {
    return std::make_unique<OptcrFlash>(*device, memories, services, durations);
  }
  if (const OptrDevice *device = FindOptrDevice(model.id)) {
    return std::make_unique<OptrFlash>(*device, memories, services, durations);
  }
  if (const HalfWordDevice *device = FindHalfWordDevice(model.id)) {
    return std::make_unique<HalfWordFlash>(*device, memories, services, durations);
  }
  if (const PecrDevice *device = FindPecrDevice(model.id)) {
    return std::make_unique<PecrFlash>(*device, memories, services, durations);
  }
  // This controller takes no device entry, so its one ID is compared here; an ID still unmatched
  // gets null.
  if (model.id == 0x450) return std::make_unique<OrvikFlash>(memories, services, durations);
  return nullptr;
}

}  // namespace sim
