// The address map of a simulated board as the cores and the debug port see it.
//
// A board has one system bus (flash, SRAM, peripherals) shared by all its cores, and each core has
// a private bus for its Private Peripheral Bus (SCS, ITM, DWT, TPIU, ...) whose parent is the
// system bus. Memory regions are host buffers that every core's CPU engine maps directly, so a
// write by one core or by the debug port is seen by all.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sim/board/mmio.h"

struct uc_struct;
typedef struct uc_struct uc_engine;

namespace sim {

enum class RegionKind {
  kRam,       // plain memory: read, written and executed by everyone
  kReadOnly,  // read and executed; writes are ignored (system memory, factory words, option images)
  kFlash,     // read and executed; written only through a flash controller, other writes ignored
  kMmio,      // registers of an MmioDevice
  kReadZero,  // reserved space that reads as zero and ignores writes
};

struct Region {
  std::string name;
  std::uint32_t base = 0;
  std::uint64_t size = 0;
  RegionKind kind = RegionKind::kRam;
  std::uint8_t *data = nullptr;   // memory kinds: the host buffer, size bytes
  MmioDevice *device = nullptr;   // kMmio; kFlash: the controller that takes writes (null: ignored)
};

class Bus {
 public:
  explicit Bus(Bus *parent = nullptr) : parent_(parent) {}

  // Regions may overlap: a region added later wins over the ones it overlaps, so reserved
  // background space goes in first and the modelled blocks over it.
  void AddMemory(std::string name, std::uint32_t base, std::uint64_t size, RegionKind kind, std::uint8_t *data);
  void AddMmio(std::string name, std::uint32_t base, std::uint64_t size, MmioDevice *device);
  void AddReadZero(std::string name, std::uint32_t base, std::uint64_t size);
  // Flash whose writes, from the debug port or a core, go to controller (offsets from base) while
  // the array itself stays as it was: the controller programs it. Faults is asked first.
  void AddFlash(std::string name, std::uint32_t base, std::uint64_t size, std::uint8_t *data,
                MmioDevice *controller);

  // The region that answers at address, here or in the parent; null where nothing does (a bus fault).
  const Region *Find(std::uint32_t address) const;

  // One access of 1, 2 or 4 bytes at any alignment, little-endian; false on a bus fault.
  bool Read(std::uint32_t address, unsigned size, std::uint32_t &value, Initiator who = Initiator::kDebug);
  bool Write(std::uint32_t address, unsigned size, std::uint32_t value, Initiator who = Initiator::kDebug);

  // Maps this bus's regions and its parent's into a CPU engine: memory as the shared host buffers
  // (flash and read-only memory without write permission), register blocks and read-as-zero space
  // as callbacks. Pages where nothing answers stay unmapped (the engine reports them itself). The
  // bus must outlive the engine, and no region may be added after the mapping.
  // False when the engine refused a mapping.
  bool MapInto(uc_engine *uc);

  // Called with [begin, end) after a write through this bus changed memory that may hold code,
  // so the cores can drop their translated code for that range. A write changes what this bus
  // and every bus it sits on report, so a listener on the system bus hears every core's writes.
  void SetCodeWriteListener(std::function<void(std::uint32_t, std::uint32_t)> listener);
  // Reports [begin, end) to the listeners as above (a flash controller that programmed the array).
  void NotifyCodeWrite(std::uint32_t begin, std::uint32_t end);

  // Asked before every read through this bus or a bus below it: true refuses the read with a bus
  // error (read-out protection). Reads that an engine makes from memory it mapped directly do not
  // pass here.
  void SetReadGuard(std::function<bool(std::uint32_t address, unsigned size)> guard) { readGuard_ = std::move(guard); }

  // Called when a CPU access through a page mapped by MapInto as callbacks ends in a bus error (a
  // register block that faults, or a part of a shared page where nothing answers). The access has
  // completed (reads gave 0); the core decides how to take the fault.
  void SetCpuFaultListener(std::function<void(std::uint32_t address, bool write)> listener);

  // The engine stores into flash and read-only memory before the bus can refuse it; the bus then
  // puts the old bytes back (and hands the store to the flash controller) at its next chance: any
  // access through this bus or its callbacks, the next such store, or this call, which a core
  // makes after each run of its engine. Cheap when nothing is pending.
  void SettleCpuWrites();

  ~Bus();
  Bus(const Bus &) = delete;
  Bus &operator=(const Bus &) = delete;

 private:
  // Part of an access that one region answers.
  struct Piece {
    const Region *region;
    std::uint32_t address;
    unsigned size;
    unsigned shift;  // bit position of this part in the access's value
  };
  // A store by an engine into flash or read-only memory, with the bytes it overwrote.
  struct PendingStore {
    const Region *region;
    std::uint32_t address;
    unsigned size;
    std::uint64_t value;
    std::uint8_t old[8];
  };
  // A run of pages an engine reaches through callbacks, dispatched by the bus it was mapped from.
  struct CpuWindow {
    Bus *bus;
    std::uint32_t base;
  };
  friend struct BusEngineHooks;
  const Region *FindSpan(std::uint32_t address, std::uint64_t &spanEnd) const;
  int Split(std::uint32_t address, unsigned size, Piece *pieces) const;
  bool Access(std::uint32_t address, unsigned size, std::uint32_t *readValue, std::uint32_t writeValue,
              Initiator who);
  void StoreIgnored(std::uint32_t address, unsigned size, std::uint64_t value);

  Bus *parent_;
  std::vector<Region> regions_;
  std::function<void(std::uint32_t, std::uint32_t)> codeWriteListener_;
  std::function<void(std::uint32_t, bool)> cpuFaultListener_;
  std::function<bool(std::uint32_t, unsigned)> readGuard_;
  std::vector<std::unique_ptr<CpuWindow>> windows_;
  std::vector<PendingStore> pending_;
};

}  // namespace sim
