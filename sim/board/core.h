// One Cortex-M core of a simulated board: a Unicorn CPU mapped through the core's own bus (its
// private peripheral bus over the board's system bus), its System Control Space, and the run
// state and halting debug of the architecture.
//
// The core takes no exceptions: every fault locks it up with PC at the faulting instruction.
// Not thread-safe: the board calls it under its lock, from its run thread or a debug access.
#pragma once

#include <unicorn/unicorn.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/hw_constants.h"
#include "sim/board/board.h"
#include "sim/board/bus.h"
#include "sim/board/device_model.h"
#include "sim/board/scs.h"

namespace sim {

enum class CoreState { kRunning, kHalted, kLockup, kSleeping, kReset };
const char *CoreStateWord(CoreState state);  // "running", "halted", "lockup", "sleeping", "reset"

enum class ResetKind {
  kPowerOn,  // everything, the debug logic included
  kSystem,   // SYSRESETREQ, NRST, watchdog: the core and its SCS, the debug logic kept
  kCore,     // VECTRESET: the core and its SCS, the debug logic kept
};

// What a core asks of the board it sits on.
class CoreHost {
 public:
  virtual ~CoreHost() = default;
  virtual std::uint64_t NowNs() const = 0;
  virtual std::uint32_t CoreClockHz() const = 0;
  // AIRCR.SYSRESETREQ and AIRCR.VECTRESET, written by the CPU or the debugger. The board starts
  // the reset once the access is over.
  virtual void SystemResetRequested(int core) = 0;
  virtual void CoreResetRequested(int core) = 0;
};

class Core {
 public:
  Core(int index, CoreType type, Bus &systemBus, CoreHost &host);
  ~Core();
  Core(const Core &) = delete;
  Core &operator=(const Core &) = delete;

  // The core's bus: the board adds its private blocks first; Open adds the SCS on top, creates the
  // CPU engine and maps the bus into it. False with a message when the engine refuses.
  Bus &PrivateBus() { return bus_; }
  bool Open(std::string &error);

  int Index() const { return index_; }
  CoreType Type() const { return type_; }
  CoreState State() const { return state_; }
  bool DeepSleep() const { return state_ == CoreState::kSleeping && deepSleep_; }
  Scs &SystemControl() { return scs_; }

  // Resets. EnterReset puts the core in reset (registers and SCS to their reset values, S_RESET_ST
  // set); LeaveReset ends it: MSP and PC from the vector table at bootBase, then halt on vector catch
  // or a pending halt request, run, or lock up when the vector fetch faults. forceLockup locks the
  // core up after the reset whatever the vectors (a board fault); with stuck, halting does not
  // recover it. asleep leaves the core waiting for an event instead (a core without firmware).
  void EnterReset(ResetKind kind);
  struct LeaveOptions {
    bool forceLockup = false;
    bool stuck = false;
    bool asleep = false;
  };
  void LeaveReset(std::uint32_t bootBase, const LeaveOptions &options);

  // Runs the core until something stops it: RequestStop, a halt, a fault, sleep. Only in kRunning.
  // PrepareSlice drops stop requests left over from an earlier slice.
  void PrepareSlice() { stopRequested_.store(false); }
  void RunSlice();
  // Ends a running slice at the next block of code; callable from any thread, and from the
  // slice's own register callbacks.
  void RequestStop() { stopRequested_.store(true, std::memory_order_relaxed); }
  // Wakes a sleeping core whose wake-up event happened by nowNs; returns the time of the next
  // wake-up that the board has to wait for, or SysTick::kNever.
  std::uint64_t Advance(std::uint64_t nowNs);

  // Debug halting control: DHCSR as the SCS presents it.
  std::uint32_t ReadDhcsr();
  void WriteDhcsr(std::uint32_t value, Initiator who);
  bool DebugEnabled() const { return (control_ & HW_DHCSR_C_DEBUGEN) != 0; }
  // A halt request that the core ignores (a board fault).
  void SetHaltIgnored(bool ignored) { haltIgnored_ = ignored; }
  // As a DHCSR write of 0xA05F0000: debug off, a halted core runs.
  void ReleaseDebug();

  // Core registers by debug number; the core must be halted.
  DebugResult ReadRegister(int reg, std::uint32_t &value);
  DebugResult WriteRegister(int reg, std::uint32_t value);

  // Translated code for [begin, end) is stale: memory there changed. A write by this core's own
  // slice ends the slice, unless atSliceEnd: then the code goes when the slice ends (flash the
  // core programs, whose new content it does not run before its instruction fetches are renewed).
  void InvalidateCode(std::uint32_t begin, std::uint32_t end, bool atSliceEnd = false);
  // What the CPU may do in [address, address + size) of memory its engine maps directly: read,
  // execute, both or neither (read-out protection); code translated from there is dropped.
  void SetMemoryAccess(std::uint32_t address, std::uint32_t size, bool read, bool execute);
  // The engine's page: the unit of SetMemoryAccess.
  std::uint32_t PageSize() const;

  // Instructions executed: exact for steps, estimated from the time spent running otherwise.
  std::uint64_t Instructions() const { return instructions_; }

 private:
  friend class Scs;
  enum class Stop { kNone, kBreakpoint, kException };

  static void OnBlock(uc_engine *uc, std::uint64_t address, std::uint32_t size, void *self);
  static void OnInterrupt(uc_engine *uc, std::uint32_t intno, void *self);
  static bool OnInvalidAccess(uc_engine *uc, uc_mem_type type, std::uint64_t address, int size, std::int64_t value,
                              void *self);

  void Execute(std::size_t count);
  void AfterExecution(uc_err err, bool stepping);
  void Step();
  void EnterHalt(std::uint32_t dfsrCause);
  void Resume();
  void EnterLockup(std::uint32_t pc);
  void EnterSleep();
  bool OpcodeBefore(std::uint32_t pc, std::uint16_t narrow, std::uint16_t wideSecond);
  void OnBusFault(std::uint32_t address);
  std::uint32_t FaultingInstruction(std::uint32_t blockStart, std::uint32_t address);
  void SetFrozen(bool frozen);

  std::uint32_t Pc();
  void SetPc(std::uint32_t pc);
  std::uint32_t ReadRaw(int reg);
  void WriteRaw(int reg, std::uint32_t value);
  void WriteSpecial(std::uint32_t packed);
  void WithPrivilege(const std::function<void()> &access);
  void ResetRegisters();
  void ApplyPendingInvalidation();

  int index_;
  CoreType type_;
  CoreHost &host_;
  Bus bus_;
  Scs scs_;
  uc_engine *uc_ = nullptr;

  CoreState state_ = CoreState::kReset;
  std::uint32_t control_ = 0;  // DHCSR C_DEBUGEN, C_HALT, C_STEP, C_MASKINTS
  bool retired_ = false;       // S_RETIRE_ST, sticky until DHCSR is read
  bool resetSeen_ = true;      // S_RESET_ST, sticky until DHCSR is read after the reset
  bool deepSleep_ = false;
  bool haltIgnored_ = false;
  bool lockupStuck_ = false;
  std::uint64_t sleepInterrupts_ = 0;  // SysTick interrupts counted when the core fell asleep

  bool executing_ = false;
  bool ranFree_ = false;  // the last run had no instruction count
  std::atomic<bool> stopRequested_{false};
  bool stoppedByRequest_ = false;
  bool busFault_ = false;
  bool faultSnapshot_ = false;  // registers taken as a register block faulted
  std::uint32_t faultBlockStart_ = 0;
  std::uint32_t faultRegisters_[15] = {};
  Stop stop_ = Stop::kNone;
  std::uint32_t stopPc_ = 0;
  bool invalidAccess_ = false;
  std::uint32_t invalidAddress_ = 0;
  // Ranges whose code goes when the slice ends, merged where they touch (a flash and its aliases
  // stay apart).
  std::vector<std::pair<std::uint32_t, std::uint32_t>> pendingInvalid_;
  std::uint64_t instructions_ = 0;
};

}  // namespace sim
