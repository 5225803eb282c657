// Runs a loader on a target the way the program's loader engine does: the RAM layout, the copy to
// RAM base + 4, the breakpoint return, the register block, run, wait for the halt with the
// function's time limit, and R0/R1. Besides, it fills the stack with a pattern before every call
// so that a test can see how deep the loader went.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "probe/dbg_dev.h"
#include "tests/sim/loader/loader_image.h"

namespace loadertest {

// The engine's error number for a loader that does not fit into RAM.
inline constexpr int kLoaderTooBig = 9;
inline constexpr int kLoaderNotTransferred = 5;

struct RamLayout {
  std::uint32_t ramBase = 0;
  std::uint32_t ramSize = 0;
  std::uint32_t copiedSize = 0;  // S
  std::uint32_t stackSize = 0;   // 1024, or 512 when RAM is tight
  std::uint32_t stackTop = 0;    // T = R + S + stack size
  std::uint32_t bufferAddress = 0;
  std::uint32_t bufferSize = 0;
};

// Where the engine puts a loader of copiedSize bytes; false when it does not fit (error 9).
bool PlanLoaderRam(std::uint16_t deviceId, std::uint32_t ramBase, std::uint32_t ramSize, std::uint32_t copiedSize,
                   RamLayout &layout);

// The engine's time limit of a loader function, in seconds.
int TimeLimitSeconds(const std::string &function);

struct CallResult {
  int status = 0;            // 0, 13 when the core still ran at the time limit, or a probe status
  int coreState = -1;        // state that ended the wait (CoreState)
  std::uint32_t r0 = 0;
  std::uint32_t r1 = 0;
  std::uint32_t pc = 0;      // where the core stopped
  std::uint32_t stackUsed = 0;  // bytes below the stack top the call wrote to
};

class LoaderRunner {
 public:
  // ap: the access port of the core that runs the loader (1: 0x495's second core).
  LoaderRunner(DbgDev &dev, std::uint16_t deviceId, std::uint32_t ramBase, std::uint32_t ramSize, std::uint8_t ap = 0)
      : dev_(dev), deviceId_(deviceId), ramBase_(ramBase), ramSize_(ramSize), ap_(ap) {}

  // Resets and halts the target and copies the loader into RAM: 0, or loader error 5, 9.
  int Load(const LoaderImage &image);
  const RamLayout &Layout() const { return layout_; }
  std::uint32_t BreakPointAddress() const { return breakPoint_; }

  // Calls a function of the loaded loader with up to four arguments (the rest 0). A limit below 0
  // takes the engine's limit of that function. A missing function gives status 25.
  CallResult Call(const std::string &function, std::vector<std::uint32_t> args, int limitSeconds = -1);

  // The loader's data buffer, and target memory as the debug port sees it.
  int WriteBuffer(const std::vector<std::uint8_t> &bytes);
  int Read(std::uint32_t address, std::uint32_t length, std::vector<std::uint8_t> &bytes);
  int Write(std::uint32_t address, const std::vector<std::uint8_t> &bytes);

 private:
  void KeepWatchdogsAlive();
  int FillStack();

  DbgDev &dev_;
  std::uint16_t deviceId_;
  std::uint32_t ramBase_;
  std::uint32_t ramSize_;
  std::uint8_t ap_;
  RamLayout layout_;
  const LoaderImage *image_ = nullptr;
  std::uint32_t breakPoint_ = 0;
};

}  // namespace loadertest
