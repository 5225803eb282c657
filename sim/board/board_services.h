// What a board's peripherals may ask of the board they sit on.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sim {

class BoardServices {
 public:
  virtual ~BoardServices() = default;

  // A watchdog expired (or firmware asked for it): reset the board's system at the next chance.
  virtual void RequestSystemReset() = 0;
  // The flash controller loads its options by itself (OBL_LAUNCH and the like): at the next chance
  // a system reset that resets the debug domain too. An SWD link drops with it; a JTAG link stays.
  virtual void RequestOptionReload() = 0;
  // True while the given core is halted by the debugger (watchdogs with debug freeze stop then).
  virtual bool CoreHalted(int core) const = 0;
  // DEMCR.TRCENA of the given core: the trace blocks ignore writes and emit nothing without it.
  virtual bool TraceEnabled(int core) const = 0;
  // Bytes leaving the SWO pin, in order, at the TPIU's bit rate swoHz.
  virtual void EmitSwo(const std::uint8_t *bytes, std::size_t count, std::uint32_t swoHz) = 0;
  // Board time in nanoseconds: a monotonic clock that runs while the board is powered.
  virtual std::uint64_t NowNs() const = 0;
  // The board's configured core clock in Hz (SysTick, TRACECLKIN).
  virtual std::uint32_t CoreClockHz() const = 0;
  // The board's supply voltage (the flash controllers check their program width against it).
  virtual double SupplyVolts() const = 0;
  // A flash controller changed [begin, end): the cores drop code translated from there, a core
  // whose own store caused it once its current slice ends.
  virtual void FlashChanged(std::uint32_t begin, std::uint32_t end) = 0;
  // The debugger has been in since the last power-on (or the board booted from RAM or system
  // memory): read-out protection then closes the flash.
  virtual bool DebugIntrusion() const = 0;
};

}  // namespace sim
