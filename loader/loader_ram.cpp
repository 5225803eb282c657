#include "loader/loader_ram.h"

#include "loader/loader_messages.h"

int PlanLoaderRam(std::uint32_t deviceId, std::uint32_t ramBase, std::uint32_t ramSize, std::uint64_t copiedSize,
                  LoaderRamLayout &layout) {
  layout = {};
  std::uint64_t stack = 1024;
  if (copiedSize + stack + kLoaderRamSpare > ramSize) {
    stack = 512;
    if (copiedSize + stack + kLoaderRamSpare > ramSize) return loader_error::kTooBig;
  }
  const std::uint64_t ramEnd = std::uint64_t{ramBase} + ramSize;
  const std::uint64_t top = ramBase + copiedSize + stack;
  const std::uint64_t buffer = deviceId == 0x450 ? (top & ~std::uint64_t{31}) + 64 : top + 32;
  const std::uint64_t size = buffer < ramEnd ? (ramEnd - buffer) & ~std::uint64_t{kLoaderBufferUnit - 1} : 0;
  layout.stackSize = static_cast<std::uint32_t>(stack);
  layout.stackTop = static_cast<std::uint32_t>(top);
  layout.bufferAddress = static_cast<std::uint32_t>(buffer);
  layout.bufferSize = static_cast<std::uint32_t>(size);
  // Too little left for one buffer block: nothing could be moved through it.
  if (size < kLoaderBufferUnit) return loader_error::kTooBig;
  return 0;
}
