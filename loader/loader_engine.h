// The loader engine: places one loader in target RAM and calls its functions as the target's own
// firmware would (arguments in R0-R3, a return to a breakpoint, a stack of its own), waiting for the
// core to stop within the function's time limit; and moves whole ranges through the loader's RAM
// buffer. Flash loaders are named by path; external loaders are found by address in the external
// loader list.
//
// Results are status codes: 0, 13 when a function did not return in time (or the wait was
// cancelled), 25 after a loader error has been reported, or the code of a failed probe operation.
// Every operation holds the display lock for its whole run, so that no view is rebuilt under a read
// and no worker's read sees the context change.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <thread>

#include "common/user_interface.h"
#include "common/window_hooks.h"
#include "loader/external_loader_list.h"
#include "loader/loader_context.h"
#include "loader/loader_messages.h"
#include "target/vortin_dbg.h"

struct LoaderChoiceResult {
  int error = 0;  // 0, or loader error 1 (none) or 2 (several)
  std::filesystem::path path;
};

class LoaderEngine {
 public:
  // The thread that constructs the engine is the one that runs the commands: only there does a
  // loader preparation connect when no connection exists; elsewhere it only tests the link.
  LoaderEngine(VortinDBG &target, UserInterface &ui, WindowHooks &hooks, const ExternalLoaderList &loaders,
               std::recursive_mutex &displayLock);

  LoaderState &State() { return state_; }
  const LoaderContext &Context() const { return state_.context; }
  std::recursive_mutex &DisplayLock() { return displayLock_; }

  // The one selected external loader whose memory holds address.
  LoaderChoiceResult FindExternalLoaderForAddress(std::uint32_t address) const;
  // Loads the loader (the file at path when byPath, else the external loader for address) into
  // target RAM: 0, or a loader error number, not reported.
  int PrepareLoader(std::uint32_t address, bool byPath, const std::filesystem::path &path);
  // Resets the target, identifies it again and points the core at RAM.
  int PrepareCoreForLoader();

  // One call of a function of the loaded loader with the arguments as given: no Init before it and
  // no test of what it answers (the runners below add both). R0 and R1 as the function left them.
  int CallFunction(LoaderFunction function, const std::array<std::uint32_t, 4> &args, std::uint32_t *r0,
                   std::uint32_t *r1 = nullptr);

  // Calls of the loaded loader's functions.
  int RunInit(std::uint8_t mode);
  int RunRead(std::uint32_t address, std::uint32_t length);
  int RunWrite(std::uint32_t address, std::uint32_t length);
  int RunWriteOB(std::uint32_t address, std::uint32_t length);
  // R0 goes to result, R1 is added to accumulated.
  int RunVerify(const std::array<std::uint32_t, 4> &words, std::uint32_t *result, std::uint32_t *accumulated);
  // These load their loader first when none is loaded.
  int RunMassErase(std::uint32_t address, bool byPath, const std::filesystem::path &path);
  int RunEraseBank(int bank, std::uint32_t address, bool byPath, const std::filesystem::path &path);
  int RunSectorErase(std::uint32_t start, std::uint32_t end, bool byPath, const std::filesystem::path &path);
  int RunCheckSum(std::uint32_t address, std::uint32_t length, std::uint32_t *checksum, bool byPath,
                  const std::filesystem::path &path);

  // Ranges through the loader's buffer (or directly, for a loader without Read or Write, after
  // its Init), with progress on the waiting panel or the program dialog's bar.
  int ReadThroughLoader(std::uint32_t address, std::uint32_t length, std::uint8_t *destination, bool showProgress,
                        bool byPath, const std::filesystem::path &path, bool dialogProgress);
  // The display reads: no progress, and a failed Read is retried once after Init.
  int ReadThroughLoaderLocked(std::uint32_t address, std::uint32_t length, std::uint8_t *destination, bool byPath,
                              const std::filesystem::path &path);
  int WriteThroughLoader(std::uint32_t address, std::uint32_t length, const std::uint8_t *source, bool showProgress,
                         bool byPath, const std::filesystem::path &path);
  int WriteOptionBytesThroughLoader(std::uint32_t address, std::uint32_t length, const std::uint8_t *source,
                                    bool showProgress, bool byPath, const std::filesystem::path &path);

  // The message of a loader error number in the log, with a box for the numbers that have one.
  void ReportLoaderError(int number);
  // Reloads the target's watchdogs so that a long call does not end in a watchdog reset.
  void KeepWatchdogsAlive();

 private:
  std::uint8_t Port() const { return target_.Settings().access_port; }
  bool CheckConnection();
  // Loads the loader asked for unless it is the one in RAM; 0, or 25 after reporting why it could not.
  int EnsureLoaded(std::uint32_t address, bool byPath, const std::filesystem::path &path);
  // Message 6 and 25.
  int FunctionMissing();
  // Runs a present function to its breakpoint: the status, with R0 (and R1) read afterwards.
  int Call(LoaderFunction function, const std::array<std::uint32_t, 4> &args, std::uint32_t &r0,
           std::uint32_t *r1 = nullptr);
  // A call whose R0 must be 1; otherwise the function's error is reported and the result is 25.
  int CallChecked(LoaderFunction function, const std::array<std::uint32_t, 4> &args, int failure);
  int InitIfPending(std::uint8_t mode);
  // Calls a read or write function on one range of the buffer, the first call after a connection
  // running Init first.
  int RunTransfer(LoaderFunction function, std::uint8_t initMode, std::uint32_t address, std::uint32_t length,
                  std::uint32_t fourth, int failure);
  int WriteChunks(LoaderFunction function, std::uint32_t address, std::uint32_t length, const std::uint8_t *source,
                  bool showProgress, bool byPath, const std::filesystem::path &path);
  int ReadMemory(std::uint32_t address, std::uint32_t length, std::uint8_t *destination);
  int WriteMemory(std::uint32_t address, std::uint32_t length, const std::uint8_t *source);
  std::uint32_t VoltageRange() const;

  VortinDBG &target_;
  UserInterface &ui_;
  WindowHooks &hooks_;
  const ExternalLoaderList &loaders_;
  std::recursive_mutex &displayLock_;
  std::thread::id commandThread_;
  LoaderState state_;
};
