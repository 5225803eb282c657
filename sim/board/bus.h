// The address map of a simulated board as the cores and the debug port see it.
//
// A board has one system bus (flash, SRAM, peripherals) shared by all its cores, and each core has
// a private bus for its Private Peripheral Bus (SCS, ITM, DWT, TPIU, ...) whose parent is the
// system bus. Memory regions are host buffers that every core's CPU engine maps directly, so a
// write by one core or by the debug port is seen by all.
#pragma once

#include <cstdint>
#include <functional>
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
  MmioDevice *device = nullptr;   // kMmio
};

class Bus {
 public:
  explicit Bus(Bus *parent = nullptr) : parent_(parent) {}

  // Regions may overlap: a region added later wins over the ones it overlaps, so reserved
  // background space goes in first and the modelled blocks over it.
  void AddMemory(std::string name, std::uint32_t base, std::uint64_t size, RegionKind kind, std::uint8_t *data);
  void AddMmio(std::string name, std::uint32_t base, std::uint64_t size, MmioDevice *device);
  void AddReadZero(std::string name, std::uint32_t base, std::uint64_t size);

  // The region that answers at address, here or in the parent; null where nothing does (a bus fault).
  const Region *Find(std::uint32_t address) const;

  // One access of 1, 2 or 4 bytes at any alignment, little-endian; false on a bus fault.
  bool Read(std::uint32_t address, unsigned size, std::uint32_t &value, Initiator who = Initiator::kDebug);
  bool Write(std::uint32_t address, unsigned size, std::uint32_t value, Initiator who = Initiator::kDebug);

  // Maps this bus's regions and its parent's into a CPU engine: memory as the shared host buffers
  // (flash and read-only memory without write permission), register blocks and read-as-zero space
  // as callbacks. False when the engine refused a mapping.
  bool MapInto(uc_engine *uc);

  // Called with [begin, end) after a write through this bus changed memory that may hold code,
  // so the cores can drop their translated code for that range.
  void SetCodeWriteListener(std::function<void(std::uint32_t, std::uint32_t)> listener);

 private:
  Bus *parent_;
  std::vector<Region> regions_;
  std::function<void(std::uint32_t, std::uint32_t)> codeWriteListener_;
};

}  // namespace sim
