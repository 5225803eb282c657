/*
 * Models a core's trace blocks as memory-mapped registers and turns stimulus writes into timed
 * bytes on the SWO line. A write passes the ITM's lock and enables, then the check of the output
 * path, then the pacer, and leaves through the board services. The blocks hold only register state
 * and reach each other through their owner, which combines their settings to decide on output and
 * synchronisation. Register writes that can open or close the path therefore end in a
 * synchronisation check, and ticks repeat that check and advance the cycle counter.
 */
#include "sim/board/hw_trace_units.h"

#include "common/hw_constants.h"
#include "sim/board/hw_registers.h"

namespace sim {

namespace {

constexpr std::uint32_t kBlockSize = 0x1000;
constexpr std::uint32_t kTpiuBase = 0xE0040000;
constexpr std::uint32_t kFpbBase = 0xE0002000;
constexpr std::uint32_t kRomTableBase = 0xE00FF000;

// CoreSight identification registers at the top of each block: peripheral ID 4, 0-3 and
// component ID 0-3, for a part designed by the architecture's owner.
bool CoreSightId(std::uint32_t offset, std::uint32_t part, std::uint32_t componentClass, std::uint32_t &value) {
  switch (offset) {
    case 0xFD0: value = 0x04; return true;
    case 0xFE0: value = part & 0xFF; return true;
    // The part number is split over two registers: 0x9A1 reads as 0xA1 at 0xFE0 and 0xB9 here.
    case 0xFE4: value = 0xB0 | ((part >> 8) & 0xF); return true;
    case 0xFE8: value = 0x0B; return true;
    case 0xFEC: value = 0x00; return true;
    case 0xFF0: value = 0x0D; return true;
    case 0xFF4: value = componentClass << 4; return true;
    case 0xFF8: value = 0x05; return true;
    case 0xFFC: value = 0xB1; return true;
    default: return false;
  }
}

constexpr std::uint32_t kItmTcrBits = 0x003F0F1F;  // ITMENA..SWOENA, TSPrescale, GTSFREQ, TraceBusID
constexpr std::uint32_t kItmTcrBusy = 1u << 23;
constexpr std::uint32_t kDwtCtrlCycCntEna = 1u << 0;
constexpr std::uint32_t kDwtCtrlBits = 0x007F1FFF;
constexpr std::uint32_t kDwtNumComp = 4u << 28;
constexpr unsigned kDwtSyncTapShift = 10;
constexpr std::uint32_t kTpiuFfcrEnFCont = 1u << 1;
constexpr std::uint32_t kTpiuNrz = 2;

}  // namespace

// ---- ITM --------------------------------------------------------------------------------------

class TraceUnits::Itm : public MmioDevice {
 public:
  explicit Itm(TraceUnits &owner) : owner_(owner) {}
  void PowerOn() {
    ter_ = tpr_ = tcr_ = 0;
    locked_ = true;
  }
  bool Enabled() const { return (tcr_ & HW_ITM_TCR_ITMENA) != 0; }
  bool SyncEnabled() const { return !locked_ && Enabled() && (tcr_ & HW_ITM_TCR_SYNCENA) != 0; }
  // The lock gates sending as well as register writes. The port must be 0-31 for the shift to be
  // valid.
  bool Sends(unsigned port) const { return !locked_ && Enabled() && (ter_ & (1u << port)) != 0; }

  std::uint32_t Read(std::uint32_t offset, unsigned size, Initiator) override {
    std::uint32_t value = 0;
    if (offset < 0x80) {
      value = owner_.StimulusReady() ? 1 : 0;  // FIFOREADY
    } else if (offset == HW_ITM_TER - HW_ITM_BASE) {
      value = ter_;
    } else if (offset == HW_ITM_TPR - HW_ITM_BASE) {
      value = tpr_;
    } else if (offset == HW_ITM_TCR - HW_ITM_BASE) {
      value = tcr_ & ~kItmTcrBusy;
    } else if (offset == HW_ITM_LSR - HW_ITM_BASE) {
      value = locked_ ? 0x3 : 0x1;  // lock implemented, locked
    } else if (!CoreSightId(offset & ~3u, 0x001, 0xE, value)) {
      value = 0;
    }
    // ID lookups round the offset down to a word, and this picks the addressed bytes out of it.
    return (value >> (8 * (offset & 3))) & LaneMask(size);
  }

  void Write(std::uint32_t offset, unsigned size, std::uint32_t value, Initiator) override {
    // This drops the unlock key too, so trace has to be enabled before the ITM is unlocked.
    if (!owner_.services_.TraceEnabled(owner_.core_)) return;
    if (offset == HW_ITM_LAR - HW_ITM_BASE) {
      // Only a full-word write counts, and any value other than the key locks the block again.
      // This is handled before the lock test, as a locked block could otherwise never be opened.
      if (size == 4) locked_ = value != HW_CORESIGHT_UNLOCK_KEY;
      return;
    }
    if (locked_) return;
    if (offset < 0x80) {
      // Each port owns one word, so offsets below 0x80 give ports 0-31.
      owner_.Stimulus(offset / 4, size, value);
      return;
    }
    // Moves a narrow write to its place in the word: a byte 0x05 at offset 1 of a register becomes
    // 0x0500 and replaces bits 15:8 alone.
    const unsigned shift = 8 * (offset & 3);
    const std::uint32_t lanes = LaneMask(size) << shift;
    value <<= shift;
    switch (offset & ~3u) {
      case HW_ITM_TER - HW_ITM_BASE: ter_ = (ter_ & ~lanes) | (value & lanes); break;
      case HW_ITM_TPR - HW_ITM_BASE: tpr_ = (tpr_ & ~lanes) | (value & lanes); break;
      case HW_ITM_TCR - HW_ITM_BASE: tcr_ = ((tcr_ & ~lanes) | (value & lanes)) & kItmTcrBits; break;
      default: return;
    }
    // Any of these registers may have started or stopped synchronisation, so the decision is made
    // again at once instead of at the next tick.
    owner_.CheckSync();
  }

 private:
  TraceUnits &owner_;
  std::uint32_t ter_ = 0, tpr_ = 0, tcr_ = 0;
  bool locked_ = true;
};

// ---- DWT --------------------------------------------------------------------------------------

class TraceUnits::Dwt : public RegisterBlock {
 public:
  explicit Dwt(TraceUnits &owner) : owner_(owner) {}
  void PowerOn() {
    ctrl_ = 0;
    cyccnt_ = 0;
    fractionNs_ = 0;
    // Starts from the present, so time before power-on is not counted.
    lastNs_ = owner_.services_.NowNs();
    for (auto &c : comparators_) c = 0;
  }
  bool Counting() const { return (ctrl_ & kDwtCtrlCycCntEna) != 0 && owner_.services_.TraceEnabled(owner_.core_); }
  unsigned SyncTap() const { return (ctrl_ >> kDwtSyncTapShift) & 3; }

  // Core clock cycles since the last look, while enabled and the core is not halted.
  void Count() {
    const std::uint64_t now = owner_.services_.NowNs();
    const std::uint64_t elapsed = now > lastNs_ ? now - lastNs_ : 0;
    // Moves on even when nothing is counted, so disabled or halted time is discarded and not added
    // later.
    lastNs_ = now;
    if (!Counting() || owner_.services_.CoreHalted(owner_.core_)) return;
    const std::uint64_t hz = owner_.services_.CoreClockHz();
    // Whole seconds are split off to keep part * hz within 64 bits.
    const std::uint64_t whole = elapsed / 1'000'000'000ull, part = elapsed % 1'000'000'000ull;
    // The carried remainder is in billionths of a cycle, despite its name. At 168 MHz, 10 ns
    // scales to 1.68e9: one cycle, with 0.68e9 kept. The next 10 ns reach 2.36e9 and yield two, so
    // short intervals lose nothing.
    const std::uint64_t scaled = part * hz + fractionNs_;
    cyccnt_ += std::uint32_t(whole * hz + scaled / 1'000'000'000ull);
    fractionNs_ = scaled % 1'000'000'000ull;
  }

 protected:
  std::uint32_t ReadRegister(std::uint32_t offset, Initiator) override {
    // The comparator count sits in bits 31:28, which the write mask keeps clear in ctrl_.
    if (offset == 0) return kDwtNumComp | ctrl_;
    if (offset == 4) {
      Count();
      return cyccnt_;
    }
    if (offset >= 0x20 && offset < 0x60) return comparators_[(offset - 0x20) / 4];
    std::uint32_t value = 0;
    return CoreSightId(offset, 0x002, 0xE, value) ? value : 0;
  }
  void WriteRegister(std::uint32_t offset, std::uint32_t value, std::uint32_t lanes, Initiator) override {
    if (!owner_.services_.TraceEnabled(owner_.core_)) return;
    if (offset == 0) {
      // Must come before the change: cycles up to a disable still count, and time before an enable
      // does not.
      Count();
      ctrl_ = Merge(ctrl_, value, lanes) & kDwtCtrlBits;
      owner_.CheckSync();
    } else if (offset == 4) {
      // Uses up the elapsed time first, so the written value counts on from this moment.
      Count();
      cyccnt_ = Merge(cyccnt_, value, lanes);
    } else if (offset >= 0x20 && offset < 0x60) {
      std::uint32_t &c = comparators_[(offset - 0x20) / 4];
      c = Merge(c, value, lanes);
    }
  }

 private:
  TraceUnits &owner_;
  std::uint32_t ctrl_ = 0, cyccnt_ = 0;
  std::uint64_t fractionNs_ = 0, lastNs_ = 0;
  std::uint32_t comparators_[16] = {};  // COMP, MASK, FUNCTION and a reserved word, four times
};

// ---- FPB: storage for the debugger; breakpoints are set as BKPT instructions ---------------------

class TraceUnits::Fpb : public RegisterBlock {
 public:
  static constexpr unsigned kComparators = 8;  // six code and two literal comparators
  void PowerOn() {
    enabled_ = false;
    remap_ = 0;
    for (auto &c : comp_) c = 0;
  }

 protected:
  std::uint32_t ReadRegister(std::uint32_t offset, Initiator) override {
    // Reports six code and two literal comparators: 0x260 when disabled, 0x261 when enabled.
    if (offset == 0) return (2u << 8) | (6u << 4) | (enabled_ ? 1u : 0u);
    if (offset == 4) return remap_;
    if (offset >= 8 && offset < 8 + 4 * kComparators) return comp_[(offset - 8) / 4];
    std::uint32_t value = 0;
    return CoreSightId(offset, 0x003, 0xE, value) ? value : 0;
  }
  void WriteRegister(std::uint32_t offset, std::uint32_t value, std::uint32_t lanes, Initiator) override {
    if (offset == 0) {
      // ENABLE changes only together with KEY.
      if ((lanes & 0x3) == 0x3 && (value & 0x2) != 0) enabled_ = (value & 0x1) != 0;
    } else if (offset == 4) {
      remap_ = Merge(remap_, value, lanes) & 0x1FFFFFE0;
    } else if (offset >= 8 && offset < 8 + 4 * kComparators) {
      std::uint32_t &c = comp_[(offset - 8) / 4];
      c = Merge(c, value, lanes);
    }
  }

 private:
  bool enabled_ = false;
  std::uint32_t remap_ = 0;
  std::uint32_t comp_[kComparators] = {};
};

// ---- TPIU -------------------------------------------------------------------------------------

class TraceUnits::Tpiu : public RegisterBlock {
 public:
  explicit Tpiu(TraceUnits &owner) : owner_(owner) {}
  void PowerOn() {
    cspsr_ = 1;
    acpr_ = 0;
    sppr_ = 1;  // Manchester until set up
    // The formatter is on after power-on, so firmware must both select NRZ and clear this bit
    // before anything can leave.
    ffcr_ = 0x102;
  }
  bool Nrz() const { return sppr_ == kTpiuNrz && (ffcr_ & kTpiuFfcrEnFCont) == 0; }
  // The register holds the divisor less one, so the result is 1 to 8192 and safe to divide by.
  std::uint32_t Prescaler() const { return acpr_ + 1; }

 protected:
  std::uint32_t ReadRegister(std::uint32_t offset, Initiator) override {
    switch (offset) {
      case 0x000: return 0xF;  // supported port sizes 1-4
      case 0x004: return cspsr_;
      case 0x010: return acpr_;
      case 0x0F0: return sppr_;
      case 0x300: return 0x8;  // FtNonStop
      case 0x304: return ffcr_;
      case 0xFC8: return 0xCA1;  // NRZ and Manchester supported
      default: {
        std::uint32_t value = 0;
        return CoreSightId(offset, 0x9A1, 0x9, value) ? value : 0;
      }
    }
  }
  void WriteRegister(std::uint32_t offset, std::uint32_t value, std::uint32_t lanes, Initiator) override {
    if (!owner_.services_.TraceEnabled(owner_.core_)) return;
    switch (offset) {
      case 0x004: cspsr_ = Merge(cspsr_, value, lanes) & 0xF; break;
      case 0x010: acpr_ = Merge(acpr_, value, lanes) & 0x1FFF; break;
      case 0x0F0: sppr_ = Merge(sppr_, value, lanes) & 0x3; break;
      case 0x304: ffcr_ = Merge(ffcr_, value, lanes) & 0x102; break;
      default: return;
    }
    // Selecting NRZ or turning the formatter off may complete the path, which calls for a
    // synchronisation packet right away.
    owner_.CheckSync();
  }

 private:
  TraceUnits &owner_;
  std::uint32_t cspsr_ = 1, acpr_ = 0, sppr_ = 1, ffcr_ = 0x102;
};

// ---- ROM table --------------------------------------------------------------------------------

class TraceUnits::RomTable : public RegisterBlock {
 protected:
  std::uint32_t ReadRegister(std::uint32_t offset, Initiator) override {
    // Offsets of the blocks from the table, each entry marked present and in 32-bit format.
    static const std::uint32_t kEntries[] = {
        0xE000E000u - kRomTableBase, HW_DWT_CTRL - kRomTableBase, kFpbBase - kRomTableBase,
        HW_ITM_BASE - kRomTableBase, kTpiuBase - kRomTableBase};
    // Blocks below the table give offsets that wrap: the TPIU's is 0xE0040000 - 0xE00FF000 =
    // 0xFFF41000, read as 0xFFF41003. The word after the last entry reads 0, which ends the table.
    if (offset < sizeof kEntries) return (kEntries[offset / 4] & 0xFFFFF000u) | 0x3;
    if (offset == 0xFCC) return 0x1;  // system memory present
    std::uint32_t value = 0;
    return CoreSightId(offset, 0x4C4, 0x1, value) ? value : 0;
  }
  void WriteRegister(std::uint32_t, std::uint32_t, std::uint32_t, Initiator) override {}
};

// ---- The path to the pin ----------------------------------------------------------------------

TraceUnits::TraceUnits(BoardServices &services, int core, const DebugUnit *pinControl)
    : services_(services),
      core_(core),
      pinControl_(pinControl),
      itm_(std::make_unique<Itm>(*this)),
      dwt_(std::make_unique<Dwt>(*this)),
      fpb_(std::make_unique<Fpb>()),
      tpiu_(std::make_unique<Tpiu>(*this)),
      romTable_(std::make_unique<RomTable>()) {
  // Runs once all blocks exist, since it resets each of them and the DWT asks the services for the
  // time.
  PowerOn();
}

// Defined here because the unique_ptr members need the complete block classes to delete them.
TraceUnits::~TraceUnits() = default;

// The bus receives plain pointers; the blocks stay owned by this object.
void TraceUnits::AddTo(Bus &coreBus) {
  coreBus.AddMmio("ITM", HW_ITM_BASE, kBlockSize, itm_.get());
  coreBus.AddMmio("DWT", HW_DWT_CTRL, kBlockSize, dwt_.get());
  coreBus.AddMmio("FPB", kFpbBase, kBlockSize, fpb_.get());
  coreBus.AddMmio("TPIU", kTpiuBase, kBlockSize, tpiu_.get());
  coreBus.AddMmio("ROM table", kRomTableBase, kBlockSize, romTable_.get());
}

void TraceUnits::PowerOn() {
  itm_->PowerOn();
  dwt_->PowerOn();
  fpb_->PowerOn();
  tpiu_->PowerOn();
  pacer_.Reset();
  // Makes the old nextSyncNs_ irrelevant, so it needs no reset.
  syncing_ = false;
}

bool TraceUnits::PathReady() const {
  if (!services_.TraceEnabled(core_) || !tpiu_->Nrz()) return false;
  if (!pinControl_) return true;
  const std::uint32_t cr = pinControl_->Control();
  // The mode field in bits 7:6 must be zero as well as the pin being enabled.
  return (cr & HW_DBGMCU_CR_TRACE_IOEN) != 0 && (cr & 0xC0) == 0;  // asynchronous trace mode
}

bool TraceUnits::SyncWanted() const { return itm_->SyncEnabled() && dwt_->SyncTap() != 0 && PathReady(); }

// With a 168 MHz core and a prescaler register of 83, this gives 2 MHz.
std::uint32_t TraceUnits::SwoHz() const { return services_.CoreClockHz() / tpiu_->Prescaler(); }

void TraceUnits::Emit(const std::uint8_t *bytes, std::size_t count) { services_.EmitSwo(bytes, count, SwoHz()); }

void TraceUnits::Stimulus(unsigned port, unsigned size, std::uint32_t value) {
  if (!itm_->Sends(port) || !PathReady()) return;
  std::uint8_t packet[6];
  // Encodes from the second byte on, leaving the first free for an overflow packet so that both go
  // out in one piece.
  const std::size_t length = EncodeInstrumentationPacket(port, size, value, packet + 1);
  if (length == 0) return;
  bool overflowFirst = false;
  // A byte takes ten bit times in NRZ (start, eight data, stop), so 2 MHz carries 200,000 bytes
  // per second. A dropped packet is remembered by the pacer.
  if (!pacer_.Offer(length, services_.NowNs(), SwoHz() / 10, overflowFirst)) return;
  if (overflowFirst) {
    packet[0] = kOverflowPacket;
    Emit(packet, length + 1);
  } else {
    Emit(packet + 1, length);
  }
}

bool TraceUnits::StimulusReady() {
  if (!itm_->Enabled()) return false;
  // Writes that cannot leave are dropped at once, so the FIFO never fills then.
  return !PathReady() || pacer_.Ready(services_.NowNs(), SwoHz() / 10);
}

void TraceUnits::CheckSync() {
  if (!SyncWanted()) {
    // Forgetting the schedule makes the next enable send a packet at once.
    syncing_ = false;
    return;
  }
  // As soon as the ITM starts sending them, then periodically.
  const std::uint64_t now = services_.NowNs();
  // Register writes also lead here, and must not add packets within a running period.
  if (syncing_ && now < nextSyncNs_) return;
  syncing_ = true;
  nextSyncNs_ = now + SyncPeriodNs();
  Emit(kSyncPacket, sizeof kSyncPacket);
}

// Every 2^24, 2^26 or 2^28 core cycles by SYNCTAP.
std::uint64_t TraceUnits::SyncPeriodNs() const {
  // A clock of 0 is taken as 1 Hz to avoid dividing by zero. With SYNCTAP 1 at 168 MHz, 2^24
  // cycles last about 99.9 ms. Callers have already ruled out SYNCTAP 0.
  const std::uint64_t hz = services_.CoreClockHz() ? services_.CoreClockHz() : 1;
  return (1ull << (22 + 2 * dwt_->SyncTap())) * 1'000'000'000ull / hz;
}

void TraceUnits::CountCycles() { dwt_->Count(); }

void TraceUnits::Tick() {
  // A whole interval counts or not by the core's state at this moment, so frequent ticks keep
  // running and halted time apart.
  CountCycles();
  CheckSync();
}

bool TraceUnits::NeedsTicks() const { return dwt_->Counting() || SyncWanted(); }

// Sends without regard to the running period, then restarts it, so a new capture has an early
// point to align to.
void TraceUnits::CaptureStarted() {
  if (!SyncWanted()) return;
  syncing_ = true;
  nextSyncNs_ = services_.NowNs() + SyncPeriodNs();
  Emit(kSyncPacket, sizeof kSyncPacket);
}

// Only sets the pacer's pending flag: the next packet that fits goes out behind an overflow byte
// and needs one more byte of room.
void TraceUnits::ForceOverflow() { pacer_.ForceOverflow(); }

}  // namespace sim
