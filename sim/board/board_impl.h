// The inside of a Board: its hardware, its cores, the run thread that executes them and the
// debug-access protocol that pauses it. Private to the board's own files.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sim/board/board.h"
#include "sim/board/board_hardware.h"
#include "sim/board/board_services.h"
#include "sim/board/core.h"
#include "sim/board/device_model.h"

namespace sim {

class Board::Impl final : public BoardServices, public CoreHost {
 public:
  static constexpr std::uint64_t kNever = ~std::uint64_t{0};
  static constexpr std::uint64_t kResetNs = 1'000'000;       // the reset phase
  static constexpr std::uint64_t kNrstPulseNs = 20'000'000;  // PulseNrst holds the line low this long
  static constexpr std::uint64_t kTickNs = 1'000'000;        // the hardware's service tick
  static constexpr std::uint64_t kCheckNs = 10'000'000;      // a running core's slice when nothing is due
  // The one device whose second core boots only when the first enables it, and is debuggable only
  // then and while its debug is not disabled.
  static constexpr std::uint16_t kBootGatedDevice = 0x495;

  explicit Impl(const BoardOptions &options);
  ~Impl() override;

  // Holds the board for one debug access: the run thread is paused and the board lock taken.
  // Time-driven state is brought up to date on entry, and requests the access made (a reset) are
  // carried out before the run thread resumes.
  class Access {
   public:
    explicit Access(Impl &impl);
    ~Access();
    Access(const Access &) = delete;
    Access &operator=(const Access &) = delete;

   private:
    Impl &impl_;
    std::unique_lock<std::mutex> debugLock_;
  };

  // BoardServices and CoreHost; called with the board lock held.
  void RequestSystemReset() override;
  void RequestOptionReload() override { optionReloadPending_ = true; }
  bool CoreHalted(int core) const override;
  bool TraceEnabled(int core) const override;
  void EmitSwo(const std::uint8_t *bytes, std::size_t count, std::uint32_t swoHz) override;
  std::uint64_t NowNs() const override;
  std::uint32_t CoreClockHz() const override { return options_.coreClockHz; }
  double SupplyVolts() const override { return voltage_; }
  void FlashChanged(std::uint32_t begin, std::uint32_t end) override;
  bool DebugIntrusion() const override { return intrusion_; }
  void SystemResetRequested(int core) override;
  void CoreResetRequested(int core) override;

  // Debug-side helpers; the caller holds an Access.
  DebugResult Gate(int ap, Core *&core);
  bool SystemBusBlocked() const;
  bool DebugStopEnabled();
  bool SecondCoreReachable();
  // A read burst into out, or a write burst from in.
  DebugResult MemoryAccess(int ap, std::uint32_t address, unsigned width, std::uint8_t *out, const std::uint8_t *in,
                           std::uint32_t length, std::uint32_t &failedAt);

  // Power and resets; with the lock held.
  void PowerOn(bool hardwareFresh = false);
  void PowerOff();
  void StartSystemReset(ResetCause cause, bool hardwareFresh = false);
  bool ResetHeld() const;
  bool ResetInProgress() const;
  void LatchResetFaults();
  void HoldReleased();
  bool BootEnabled(std::size_t core);
  void LeaveCoreReset(std::size_t core);
  void InvalidateCode(std::uint32_t begin, std::uint32_t end);
  // Brings the cores' access to the flash in line with the protection in force, when it changed.
  void ApplyCpuProtection();
  // Brings the board up to nowNs: pending resets, ends of reset phases, wake-ups, service ticks.
  // Returns when it next has something to do (board time), or kNever.
  std::uint64_t Service(std::uint64_t nowNs);

  // Threads.
  void RunLoop();
  void PacerLoop();
  void StopExecuting();
  void ArmPacer(std::uint64_t deadlineNs);
  void DisarmPacer();
  Core *NextRunnable(int &runnable);
  std::chrono::steady_clock::time_point ToSteady(std::uint64_t boardNs) const;

  BoardOptions options_;
  const DeviceModel *model_ = nullptr;
  std::string problem_;  // why the board cannot work, empty when it can
  std::unique_ptr<BoardHardware> hardware_;
  std::vector<std::unique_ptr<Core>> cores_;
  std::vector<AccessPortSpec> accessPorts_;
  const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();

  // Board state, under mutex_.
  double voltage_ = 0;
  bool powered_ = false;
  bool attached_ = true;
  bool linkUp_ = false;
  bool intrusion_ = false;  // the debugger came in since the last power-on
  bool linkJtag_ = false;   // the wire of the last enter-debug
  // The protection the cores' view of the flash was last set for.
  std::uint64_t cpuProtectionGeneration_ = ~std::uint64_t{0};
  bool cpuProtectionIntrusion_ = false;
  int cpuProtectionLevel_ = 0;
  bool nrstLow_ = false;
  std::uint64_t nrstPulseEndNs_ = 0;
  bool externalResetFault_ = false;
  bool systemReset_ = false;                   // a system reset is asserted or in its reset phase
  std::uint64_t resetEndNs_ = 0;               // end of the reset phase once nothing holds reset
  std::vector<std::uint64_t> coreResetEndNs_;  // VECTRESET phases, 0 when none
  std::vector<bool> coreResetPending_;
  std::vector<bool> bootHeld_;  // a core kept in reset until its boot is enabled (0x495 CPU2)
  bool systemResetPending_ = false;
  bool optionReloadPending_ = false;
  std::uint64_t nextTickNs_ = 0;
  bool lockupAfterReset_ = false;
  bool lockupStuck_ = false;
  // The lockup faults as they stood while the current reset was on: a fault set for the command
  // that starts a reset applies to that reset even when it is cleared before the reset ends.
  bool resetLockup_ = false;
  bool resetStuck_ = false;
  bool resetIgnored_ = false;
  bool registerVerifyFault_ = false;
  int registerVerifyReg_ = -1;
  TraceSink *traceSink_ = nullptr;
  std::uint32_t traceHz_ = 0;
  std::uint64_t resets_ = 0;
  int lastRan_ = -1;
  Core *runningCore_ = nullptr;  // the core of the current slice, on the run thread

  // The pause protocol.
  std::mutex mutex_;
  std::condition_variable cv_;
  std::mutex debugMutex_;  // one debug access at a time
  std::atomic<int> pauseRequests_{0};
  bool quit_ = false;
  std::mutex stopMutex_;
  Core *executingCore_ = nullptr;  // under stopMutex_: the core inside the emulator right now

  std::mutex pacerMutex_;
  std::condition_variable pacerCv_;
  bool pacerArmed_ = false;
  bool pacerQuit_ = false;
  std::uint64_t pacerDeadlineNs_ = 0;

  std::thread runThread_;
  std::thread pacerThread_;
};

}  // namespace sim
