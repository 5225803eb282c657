// Where a loader goes in target RAM: its segments from RAM start + 4, its stack above them, and the
// data buffer in what is left, in whole 512-byte blocks.
#pragma once

#include <cstdint>

struct LoaderRamLayout {
  std::uint32_t stackSize = 0;  // 1024, or 512 when RAM is tight
  std::uint32_t stackTop = 0;   // RAM start + copied bytes + stack size
  std::uint32_t bufferAddress = 0;
  std::uint32_t bufferSize = 0;
};

// The RAM the engine keeps beyond the loader and its stack.
inline constexpr std::uint32_t kLoaderRamSpare = 548;
inline constexpr std::uint32_t kLoaderBufferUnit = 512;

// The layout for copiedSize bytes of segments in ramSize bytes of RAM at ramBase: 0, or loader
// error 9 when they do not fit with the smaller stack or leave less than one 512-byte buffer.
int PlanLoaderRam(std::uint32_t deviceId, std::uint32_t ramBase, std::uint32_t ramSize, std::uint64_t copiedSize,
                  LoaderRamLayout &layout);
