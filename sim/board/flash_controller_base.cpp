/*
 * Binds a controller to the board's main flash and clock, and passes the result flags of each
 * ended operation to the group's Complete.
 */
#include "sim/board/flash_controller_base.h"

namespace sim {

FlashControllerBase::FlashControllerBase(BoardMemories &memories, BoardServices &services,
                                         const FlashDurations &durations)
    : memories_(memories), services_(services), durations_(durations) {
  // With no memory named "flash", size 0 and a null pointer remain.
  if (const BoardMemories::Memory *flash = memories.Find("flash")) {
    flashBase_ = flash->spec.base;
    flashSize_ = flash->size;
    flash_ = flash->data;
  }
}

void FlashControllerBase::Update() {
  busy_.Update(services_.NowNs(), faults_, [this](std::uint32_t flags) { Complete(flags); });
}

bool FlashControllerBase::WaitForOperation() {
  return busy_.WaitFor(services_.NowNs(), faults_, [this](std::uint32_t flags) { Complete(flags); });
}

}  // namespace sim
