/*
 * Looks up the main flash once, at construction, turns addresses in it or its aliases into
 * offsets, and drives the busy state with board time and the faults, so that an ended operation's
 * flags reach the derived controller's Complete.
 */
#include "sim/board/flash_controller_base.h"

namespace sim {

FlashControllerBase::FlashControllerBase(BoardMemories &memories, BoardServices &services,
                                         const FlashDurations &durations)
    : memories_(memories), services_(services), durations_(durations) {
  if (const BoardMemories::Memory *flash = memories.Find("flash")) {
    flashBase_ = flash->spec.base;
    flashSize_ = flash->size;
    flash_ = flash->data;
  }
}

std::int64_t FlashControllerBase::FlashOffsetOf(std::uint32_t address, unsigned size) const {
  if (flashSize_ == 0) return -1;
  for (const BoardMemories::Memory &memory : memories_.All()) {
    const bool flash = memory.owned && memory.spec.name == "flash";
    if (!flash && memory.spec.aliasOf != "flash") continue;
    if (address < memory.spec.base) continue;
    const std::uint64_t offset = address - memory.spec.base;
    // An alias is bounded by the main flash's size, and the 64-bit sum cannot wrap: offset
    // 0xFFFFFFFE with size 4 is refused.
    if (offset + size <= flashSize_) return std::int64_t(offset);
  }
  return -1;
}

void FlashControllerBase::Update() {
  busy_.Update(services_.NowNs(), faults_, [this](std::uint32_t flags) { Complete(flags); });
}

bool FlashControllerBase::WaitForOperation() {
  return busy_.WaitFor(services_.NowNs(), faults_, [this](std::uint32_t flags) { Complete(flags); });
}

}  // namespace sim
