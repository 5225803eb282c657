// Runs a loader on a simulated board through the program's loader engine, and measures what the
// engine leaves alone: how deep each call went into the loader's stack (the stack is filled with a
// pattern before every call) and where the core stopped.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "loader/loader_engine.h"
#include "loader/loader_ram.h"
#include "tests/sim/loader/loader_image.h"

namespace loadertest {

inline constexpr int kLoaderTooBig = loader_error::kTooBig;
inline constexpr int kLoaderNotTransferred = loader_error::kNotTransferred;

using RamLayout = LoaderRamLayout;

// The engine's time limit of a loader function, in seconds (300 for a name it does not know).
int TimeLimitSeconds(const std::string &function);

struct CallResult {
  int status = 0;            // 0, 13 when the core still ran at the time limit, or a probe status
  int coreState = -1;        // the core's state that ended the wait (CoreState)
  std::uint32_t r0 = 0;
  std::uint32_t r1 = 0;
  std::uint32_t pc = 0;      // where the core stopped
  std::uint32_t stackUsed = 0;  // bytes below the stack top the call wrote to
};

class LoaderRunner {
 public:
  LoaderRunner(VortinDBG &target, LoaderEngine &engine) : target_(target), engine_(engine) {}

  // Places the loader in target RAM as the engine does (reset, identification, copy): 0, or the
  // engine's loader error.
  int Load(const LoaderImage &image);
  RamLayout Layout() const;
  std::uint32_t BreakPointAddress() const;

  // Calls a function of the loaded loader with up to four arguments (the rest 0). A limit of 0 or
  // more replaces the engine's limit of that function. A missing function gives status 25.
  CallResult Call(const std::string &function, std::vector<std::uint32_t> args, int limitSeconds = -1);

  // The loader's data buffer, and target memory as the debug port sees it.
  int WriteBuffer(const std::vector<std::uint8_t> &bytes);
  int Read(std::uint32_t address, std::uint32_t length, std::vector<std::uint8_t> &bytes);
  int Write(std::uint32_t address, const std::vector<std::uint8_t> &bytes);

 private:
  std::uint8_t Port() const { return target_.Settings().access_port; }
  std::uint32_t StackBottom() const;

  VortinDBG &target_;
  LoaderEngine &engine_;
  std::uint32_t copiedSize_ = 0;
};

}  // namespace loadertest
