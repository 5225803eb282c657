// The trace blocks on an Armv7-M core's private bus: ITM, DWT, FPB, TPIU and the ROM table. The
// ITM turns stimulus-port writes into packets on the SWO line when the whole path is set up:
// DEMCR.TRCENA, the ITM unlocked and enabled with the port enabled, the TPIU in NRZ mode without
// the formatter, and the trace pin enabled in the debug unit (where it has that bit).
#pragma once

#include <cstdint>
#include <memory>

#include "sim/board/board_services.h"
#include "sim/board/bus.h"
#include "sim/board/hw_debug_unit.h"
#include "sim/board/hw_swo_encoder.h"

namespace sim {

class TraceUnits {
 public:
  // pinControl: the debug unit whose CR holds the trace-pin enable, or null where the pin counts
  // as always enabled.
  TraceUnits(BoardServices &services, int core, const DebugUnit *pinControl);
  ~TraceUnits();
  TraceUnits(const TraceUnits &) = delete;
  TraceUnits &operator=(const TraceUnits &) = delete;

  void AddTo(Bus &coreBus);
  void PowerOn();
  // Periodic synchronisation and the cycle counter.
  void Tick();
  bool NeedsTicks() const;
  // The probe started capturing: a synchronisation packet when the ITM sends them.
  void CaptureStarted();
  // The next stimulus packet is lost as if the line had been too slow.
  void ForceOverflow();

 private:
  class Itm;
  class Dwt;
  class Fpb;
  class Tpiu;
  class RomTable;

  bool PathReady() const;
  bool SyncWanted() const;
  std::uint32_t SwoHz() const;
  std::uint64_t SyncPeriodNs() const;
  void Emit(const std::uint8_t *bytes, std::size_t count);
  void Stimulus(unsigned port, unsigned size, std::uint32_t value);
  bool StimulusReady();
  void CheckSync();
  void CountCycles();

  BoardServices &services_;
  int core_;
  const DebugUnit *pinControl_;
  std::unique_ptr<Itm> itm_;
  std::unique_ptr<Dwt> dwt_;
  std::unique_ptr<Fpb> fpb_;
  std::unique_ptr<Tpiu> tpiu_;
  std::unique_ptr<RomTable> romTable_;
  SwoPacer pacer_;
  bool syncing_ = false;
  std::uint64_t nextSyncNs_ = 0;
};

}  // namespace sim
