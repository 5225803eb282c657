// What the loader engine knows of the loader it placed in target RAM, the flags every loader
// operation shares, and the time limits of the loader's functions.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "loader/storage_info.h"

enum class LoaderFunction : std::size_t {
  kInit,
  kBreakPoint,
  kVerify,
  kRead,
  kWrite,
  kWriteOB,
  kMassErase,
  kSectorErase,
  kEraseBank1,
  kEraseBank2,
  kCheckSum,
};
inline constexpr std::size_t kLoaderFunctionCount = 11;

// The function's symbol in a loader file: "Init", "BreakPoint", ….
const char *LoaderFunctionName(LoaderFunction function);

struct LoaderContext {
  std::array<std::uint64_t, kLoaderFunctionCount> functions{};  // entry addresses; 0: absent
  std::uint32_t bufferAddress = 0;
  std::uint32_t bufferSize = 0;  // a multiple of 512, at least 512
  std::uint32_t stackTop = 0;
  std::uint16_t storageSegment = 0;  // the segment that is not copied to RAM
  std::uint32_t stackSize = 0;       // 1024, or 512 when RAM is tight
  StorageInfo storage;
  std::filesystem::path file;  // the loader file the context describes

  std::uint64_t Address(LoaderFunction f) const { return functions[static_cast<std::size_t>(f)]; }
  bool Has(LoaderFunction f) const { return Address(f) != 0; }
  void Clear() { *this = LoaderContext{}; }
};

// Seconds each function may take before the engine gives up on it.
struct LoaderTimeLimits {
  int init = 5;
  int read = 30;
  int write = 30;  // Write and WriteOB
  int sectorErase = 30;
  int verify = 100;
  int longRunning = 300;  // MassErase, EraseBank1, EraseBank2, CheckSum

  int Of(LoaderFunction function) const;
};

// The engine's shared state. The flags are read by the memory-reading workers too; the context is
// only touched under the display lock, which every loader operation holds.
struct LoaderState {
  LoaderContext context;
  // The loader the context describes is in target RAM.
  std::atomic<bool> loaded{false};
  // Init must run before the next Read, Write, WriteOB or direct access.
  std::atomic<bool> initPending{true};
  // Raised by the program dialog's Cancel: every wait ends early.
  std::atomic<bool> cancel{false};
  // The core's state that ended the last call's wait (running after a time-out); -1 before any.
  std::atomic<int> lastCoreState{-1};
  LoaderTimeLimits limits;
};
