// A simulated target board: a device model with its memories and peripherals, one or more
// Cortex-M cores, and the debug port a probe reaches them through.
//
// Every method is safe to call from any thread. A running core executes on the board's own thread;
// a debug access pauses it for the access, so the CPU and the debugger never race.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sim/board/flash_durations.h"

namespace sim {

// What a configuration says about one board.
struct BoardOptions {
  std::string name = "Board1";
  std::uint16_t device = 0x413;
  std::int32_t revision = -1;          // -1: the device model's default revision
  std::uint32_t idLocation = 0;        // 0: the device model's own location
  std::string core;                    // empty: the model's core; else "M0", "M0+", "M3", "M4", "M7"
  bool dualCore = false;               // 0x450 only
  std::uint32_t flashKb = 0;           // 0: the model's default size
  double voltage = 3.3;                // 0: unpowered
  std::uint32_t coreClockHz = 25'000'000;
  std::uint32_t maxSwdKhz = 0;         // 0: no limit
  std::uint32_t maxJtagKhz = 0;
  bool jtag = true;                    // the device answers over JTAG (Armv6-M devices never do)
  std::string preset = "demo";         // "demo": the demo application in flash; "blank": erased flash
  std::uint32_t firmwareCommand = 0;   // initial demo command word
  bool externalReset = false;          // reset held by something other than the probe
  std::map<std::uint32_t, std::uint32_t> factoryWords;  // address -> value overrides
  // Option values of a fresh board (not one whose options come from its state folder), by name:
  // "rdp" (level 0, 1 or 2), "wrp" (a mask of the units to write-protect, bit n unit n as the
  // device numbers its sectors or page groups), "raw.WORD" (an option word as the board query
  // names it).
  std::map<std::string, std::uint32_t> startOptions;
  std::filesystem::path stateFolder;   // empty: memories are volatile
  FlashDurations flashDurations;       // busy times of the flash controller
  std::uint32_t externalMemories = 0x1F;  // bit n: the external memory HW_XMEM_* n is fitted; 0: no controller
};

// The answer of the debug port to one access.
enum class DebugResult {
  kOk,
  kFault,             // bus error on the access (status 0x11)
  kNoAnswer,          // the target does not answer: absent, unpowered, asleep, link lost (0x09 / 0x05)
  kUnknownChain,      // JTAG chain not recognised (0x04)
  kBadAp,             // the access port does not exist (0x1D)
  kNotHalted,         // core register access while the core runs (0x0E)
  kRegisterMismatch,  // core register written, but reads back differently (0x0D)
};

// Faults a test or the command-line tool can set on a board.
enum class BoardFault {
  kNoTarget,          // detached: nothing answers, voltage 0
  kExternalReset,     // reset held
  kLockupAfterReset,  // lockup after every reset; a halt recovers it
  kLockupStuck,       // lockup after every reset; a halt does not recover it
  kHaltIgnored,       // halt requests have no effect
  kResetIgnored,      // SYSRESETREQ has no effect
  kCoreRegVerify,     // every core register write answers 0x0D (param: register, -1 for all)
  kWatchdogExpire,    // a started independent watchdog expires now
  kFlashBusyStuck,    // flash operations stay busy
  kFlashProgramError, // a flash program covering the address fails (param: address)
  kFlashEraseError,   // the erase of the sector fails (param: sector number)
  kFlashWeakCell,     // the byte at the address programs a wrong value (param: address)
  // External memory faults (param: the memory's HW_XMEM_* number, -1 every memory).
  kExternalProgramError,  // PROGRAM changes nothing and sets ERR
  kExternalEraseError,    // erases change nothing and set ERR
  kExternalBusyStuck,     // commands stay busy
  kExternalNoAnswer,      // commands do nothing and the window faults
};

class Board {
 public:
  explicit Board(const BoardOptions &options);
  ~Board();
  Board(const Board &) = delete;
  Board &operator=(const Board &) = delete;

  const BoardOptions &Options() const;
  std::uint16_t DeviceId() const;
  // Why the board cannot work (a device that is not modelled, a CPU emulator that did not start);
  // empty when it works. Such a board answers no debug access.
  std::string Problem() const;

  // Power: a power cycle is a power-on reset (SRAM filled, options reloaded, debug port off).
  double Voltage() const;     // 0 when unpowered or detached
  void SetVoltage(double volts);
  void PowerCycle();

  // The debug link. EnterDebug powers the debug port and checks that the target answers over the
  // chosen wire at the clock given (kHz); it may be repeated. ExitDebug leaves the target as it is.
  DebugResult EnterDebug(bool jtag, std::uint32_t clockKhz);
  void ExitDebug();

  int AccessPortCount() const;
  std::uint32_t AccessPortIdr(int ap) const;  // 0 for a port that does not exist

  // A burst of accesses of width 1 or 4 through access port ap. The first failing access ends it:
  // the bytes before it are moved, and failedAt receives its address.
  DebugResult ReadMemory(int ap, std::uint32_t address, unsigned width, std::uint8_t *out, std::uint32_t length,
                         std::uint32_t &failedAt);
  DebugResult WriteMemory(int ap, std::uint32_t address, unsigned width, const std::uint8_t *in,
                          std::uint32_t length, std::uint32_t &failedAt);

  // Core registers by debug number (0-12 R0-R12, 13 SP, 14 LR, 15 PC, 16 xPSR, 17 MSP, 18 PSP,
  // 20 CONTROL/FAULTMASK/BASEPRI/PRIMASK, 33 FPSCR).
  DebugResult ReadCoreRegister(int ap, int reg, std::uint32_t &value);
  DebugResult WriteCoreRegister(int ap, int reg, std::uint32_t value);
  // R0-R15, xPSR, MSP, PSP, the packed CONTROL word and FPSCR (or 0): 21 words.
  DebugResult ReadAllCoreRegisters(int ap, std::uint32_t out[21]);

  // Ends the access port's link; a core behind it is released as by DHCSR = 0xA05F0000.
  DebugResult CloseAccessPort(int ap);

  // NRST: held low, released, or pulsed low for 20 ms.
  void DriveNrst(bool low);
  void PulseNrst();

  // Trace capture: SWO bytes go to sink while it is set; swoHz is the probe's expected bit rate.
  // The sink is called on the board's threads with the board held (StartTrace itself may call it):
  // it must not call the board, nor wait for a lock that is held around calls to the board.
  class TraceSink {
   public:
    virtual ~TraceSink() = default;
    virtual void TraceBytes(const std::uint8_t *bytes, std::size_t count) = 0;
  };
  void StartTrace(TraceSink *sink, std::uint32_t swoHz);
  void StopTrace();

  void SetFault(BoardFault fault, bool on, int parameter = 0);

  // Plain state for tests and the command-line tool.
  struct Status {
    std::string coreStates;  // one word per core: "running", "halted", "lockup", "sleeping", "reset"
    std::uint64_t resets = 0;
    std::uint64_t instructions = 0;
    int protectionLevel = 0;  // read-out protection of the loaded options
    // The flash controller's option words: "NAME loaded 0x... pending 0x..." each.
    std::vector<std::string> optionWords;
  };
  Status GetStatus() const;

  // Writes the non-volatile memories to the state folder, when the board has one (also done when
  // the board is destroyed).
  void SaveState();

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace sim
