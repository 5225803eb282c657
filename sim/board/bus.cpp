// The address map: region lookup, accesses split where regions meet, and the mapping into CPU
// engines.
#include "sim/board/bus.h"

#include <unicorn/unicorn.h>

#include <algorithm>
#include <cstring>

namespace sim {

namespace {

// One past the last 32-bit address. It needs 64 bits, and so do the ends compared with it, because
// a region or access that reaches the top of the space ends at a value 32 bits cannot hold.
constexpr std::uint64_t kSpaceEnd = 1ull << 32;

// The kinds backed by a byte array in data. Split leaves accesses to them unaligned, and MapInto
// lets the engine reach their whole pages directly.
bool IsMemory(RegionKind kind) {
  return kind == RegionKind::kRam || kind == RegionKind::kReadOnly || kind == RegionKind::kFlash;
}

bool IgnoresWrites(RegionKind kind) { return kind == RegionKind::kReadOnly || kind == RegionKind::kFlash; }

bool Contains(const Region &region, std::uint32_t address) {
  // The subtraction runs only once address is known not to lie below base, so it cannot wrap. A
  // region that ends exactly at 4 GiB therefore needs no special case.
  return address >= region.base && address - region.base < region.size;
}

std::uint64_t End(const Region &region) { return std::min<std::uint64_t>(region.base + region.size, kSpaceEnd); }

std::uint32_t LoadLe(const std::uint8_t *p, unsigned size) {
  std::uint32_t value = 0;
  // Assembling byte by byte makes the result independent of the host's byte order and of p's
  // alignment. The size must be at most 4, or the shift would exceed the word.
  for (unsigned i = 0; i < size; ++i) value |= std::uint32_t(p[i]) << (8 * i);
  return value;
}

void StoreLe(std::uint8_t *p, unsigned size, std::uint64_t value) {
  for (unsigned i = 0; i < size; ++i) p[i] = std::uint8_t(value >> (8 * i));
}

// Size 4 is a case of its own because shifting a 32-bit one by 32 is undefined. Size 2 gives
// 0xFFFF.
std::uint32_t LowBits(unsigned size) { return size >= 4 ? 0xFFFFFFFFu : (1u << (8 * size)) - 1; }

}  // namespace

Bus::~Bus() = default;

// The region keeps the caller's pointer, so the array must outlive the bus and the engines mapped
// from it. Where regions overlap, the one added last answers, because FindSpan searches from the
// back.
void Bus::AddMemory(std::string name, std::uint32_t base, std::uint64_t size, RegionKind kind, std::uint8_t *data) {
  regions_.push_back(Region{std::move(name), base, size, kind, data, nullptr});
}

void Bus::AddMmio(std::string name, std::uint32_t base, std::uint64_t size, MmioDevice *device) {
  regions_.push_back(Region{std::move(name), base, size, RegionKind::kMmio, nullptr, device});
}

// Reads give zero; writes succeed and change nothing.
void Bus::AddReadZero(std::string name, std::uint32_t base, std::uint64_t size) {
  regions_.push_back(Region{std::move(name), base, size, RegionKind::kReadZero, nullptr, nullptr});
}

// Reads come from data, while writes go to the controller, which decides what they do. With a null
// controller, writes are accepted and dropped.
void Bus::AddFlash(std::string name, std::uint32_t base, std::uint64_t size, std::uint8_t *data,
                   MmioDevice *controller) {
  regions_.push_back(Region{std::move(name), base, size, RegionKind::kFlash, data, controller});
}

const Region *Bus::Find(std::uint32_t address) const {
  std::uint64_t spanEnd;
  return FindSpan(address, spanEnd);
}

// The region answering at address, and in spanEnd where it stops answering: its own end, or the
// start of a region added later (here or on a child) that covers the addresses after.
const Region *Bus::FindSpan(std::uint32_t address, std::uint64_t &spanEnd) const {
  spanEnd = kSpaceEnd;
  for (auto it = regions_.rbegin(); it != regions_.rend(); ++it) {
    if (it->size == 0) continue;
    if (Contains(*it, address)) {
      spanEnd = std::min(spanEnd, End(*it));
      return &*it;
    }
    // A later region that starts above address cuts the span short. With A at 0x0-0x1000 and B
    // added after it at 0x400-0x500, a lookup of 0x100 passes B first, lowers spanEnd to 0x400,
    // then finds A and keeps 0x400.
    if (it->base > address) spanEnd = std::min<std::uint64_t>(spanEnd, it->base);
  }
  // The parent is asked only where no region here covers the address. Its span is still limited by
  // this bus's own regions further up, hence the minimum of both ends.
  if (!parent_) return nullptr;
  std::uint64_t parentEnd;
  const Region *region = parent_->FindSpan(address, parentEnd);
  spanEnd = std::min(spanEnd, parentEnd);
  return region;
}

// Cuts an access into the parts single regions answer. Register blocks see only naturally
// aligned accesses, so an unaligned register access is cut further at the alignment boundaries.
// Returns the number of pieces, or -1 where some byte has no region.
int Bus::Split(std::uint32_t address, unsigned size, Piece *pieces) const {
  int count = 0;
  std::uint64_t at = address;
  const std::uint64_t end = at + size;
  // An access that runs past the top of the address space fails instead of wrapping round to
  // address 0.
  if (end > kSpaceEnd) return -1;
  while (at < end) {
    std::uint64_t spanEnd;
    const Region *region = FindSpan(std::uint32_t(at), spanEnd);
    if (!region) return -1;
    std::uint64_t length = std::min(end, spanEnd) - at;
    while (length > 0) {
      unsigned part = unsigned(length);
      if (!IsMemory(region->kind)) {
        // Four bytes at an address ending in 1 become pieces of 1, 2 and 1 bytes at 1, 2 and 4,
        // with shifts 0, 8 and 24.
        part = (at % 4 == 0 && length >= 4) ? 4 : (at % 2 == 0 && length >= 2) ? 2 : 1;
      }
      pieces[count++] = Piece{region, std::uint32_t(at), part, unsigned(at - address) * 8};
      at += part;
      length -= part;
    }
  }
  return count;
}

bool Bus::Read(std::uint32_t address, unsigned size, std::uint32_t &value, Initiator who) {
  return Access(address, size, &value, 0, who);
}

bool Bus::Write(std::uint32_t address, unsigned size, std::uint32_t value, Initiator who) {
  return Access(address, size, nullptr, value, who);
}

// One access: every part is checked before any takes effect, so a faulting access changes nothing.
bool Bus::Access(std::uint32_t address, unsigned size, std::uint32_t *readValue, std::uint32_t writeValue,
                 Initiator who) {
  if (size != 1 && size != 2 && size != 4) return false;
  // Earlier CPU stores into flash must be undone and handed to their controller first; otherwise a
  // read would see bytes that were never programmed, and device accesses would arrive out of
  // order.
  SettleCpuWrites();
  const bool write = readValue == nullptr;
  if (!write) {
    // The guards of this bus and of its ancestors see the whole access before it is split, and one
    // refusal fails it. Writes do not pass them.
    for (const Bus *bus = this; bus; bus = bus->parent_) {
      if (bus->readGuard_ && bus->readGuard_(address, size)) return false;
    }
  }
  // Each piece has at least one byte and the size is at most 4, so four entries are enough.
  Piece pieces[4];
  const int count = Split(address, size, pieces);
  if (count < 0) return false;
  for (int i = 0; i < count; ++i) {
    const Piece &piece = pieces[i];
    const Region &region = *piece.region;
    MmioDevice *device =
        region.kind == RegionKind::kMmio || region.kind == RegionKind::kFlash ? region.device : nullptr;
    const std::uint32_t offset = piece.address - region.base;
    if (device && device->Faults(offset, piece.size, write, who)) return false;
    // Writing 0xAABBCCDD at an address ending in 1 to registers gives the pieces 0xDD, 0xBBCC and
    // 0xAA.
    const std::uint32_t part = std::uint32_t(std::uint64_t(writeValue) >> piece.shift) & LowBits(piece.size);
    if (device && write && device->RefusesWrite(offset, piece.size, part, who)) return false;
  }
  std::uint32_t value = 0;
  std::uint32_t changedBegin = 0, changedEnd = 0;
  for (int i = 0; i < count; ++i) {
    const Piece &piece = pieces[i];
    const Region &region = *piece.region;
    const std::uint32_t offset = piece.address - region.base;
    const std::uint32_t part = std::uint32_t(std::uint64_t(writeValue) >> piece.shift) & LowBits(piece.size);
    switch (region.kind) {
      case RegionKind::kRam:
        if (write) {
          StoreLe(region.data + offset, piece.size, part);
          // The first RAM piece sets the beginning, and later ones only move the end, so one
          // notification covers the access.
          if (changedEnd == changedBegin) changedBegin = piece.address;
          changedEnd = piece.address + piece.size;
        } else {
          value |= LoadLe(region.data + offset, piece.size) << piece.shift;
        }
        break;
      case RegionKind::kReadOnly:
      case RegionKind::kFlash:
        if (!write) {
          value |= LoadLe(region.data + offset, piece.size) << piece.shift;
        } else if (region.device) {
          // Read-only memory has no device, so a write there is dropped and the access still
          // succeeds.
          region.device->Write(offset, piece.size, part, who);
        }
        break;
      case RegionKind::kMmio:
        if (write) {
          region.device->Write(offset, piece.size, part, who);
        } else {
          // Masking keeps surplus bits of a device's answer out of the neighbouring piece's bytes.
          value |= (region.device->Read(offset, piece.size, who) & LowBits(piece.size)) << piece.shift;
        }
        break;
      case RegionKind::kReadZero:
        break;
    }
  }
  // The caller's variable is set only on success; a failed read leaves it as it was.
  if (readValue) *readValue = value;
  if (changedEnd != changedBegin) NotifyCodeWrite(changedBegin, changedEnd);
  return true;
}

void Bus::SetCodeWriteListener(std::function<void(std::uint32_t, std::uint32_t)> listener) {
  codeWriteListener_ = std::move(listener);
}

// Listeners are called from the accessed bus upwards, so a parent's listener hears writes made
// through its children, but a child's does not hear writes made on the parent. CPU stores into
// directly mapped RAM bypass Access and are not reported here.
void Bus::NotifyCodeWrite(std::uint32_t begin, std::uint32_t end) {
  for (Bus *bus = this; bus; bus = bus->parent_) {
    if (bus->codeWriteListener_) bus->codeWriteListener_(begin, end);
  }
}

// Told of failed CPU accesses only; another initiator learns of a failure from the false that
// Access returns. It may be called late, when SettleCpuWrites replays a store.
void Bus::SetCpuFaultListener(std::function<void(std::uint32_t address, bool write)> listener) {
  cpuFaultListener_ = std::move(listener);
}

// ---- CPU engines ----------------------------------------------------------------------------

// The engine's callbacks, with the exact signatures the engine calls.
struct BusEngineHooks {
  // For Read and Write the last argument is the CpuWindow of the mapped run, and offset counts
  // from its start. For WriteProtected it is the Bus, and the address is absolute.
  static std::uint64_t Read(uc_engine *uc, std::uint64_t offset, unsigned size, void *window);
  static void Write(uc_engine *uc, std::uint64_t offset, unsigned size, std::uint64_t value, void *window);
  static bool WriteProtected(uc_engine *uc, uc_mem_type type, std::uint64_t address, int size, std::int64_t value,
                             void *bus);
};

std::uint64_t BusEngineHooks::Read(uc_engine *, std::uint64_t offset, unsigned size, void *window) {
  auto *w = static_cast<Bus::CpuWindow *>(window);
  const std::uint32_t address = std::uint32_t(w->base + offset);
  std::uint64_t value = 0;
  // Engines pass at most 8 bytes; wider or odd sizes are served byte by byte.
  if (size == 1 || size == 2 || size == 4) {
    std::uint32_t word = 0;
    if (w->bus->Access(address, size, &word, 0, Initiator::kCpu)) return word;
    // The callback's return value cannot signal a fault, so the listener carries it and the engine
    // is given 0.
    if (w->bus->cpuFaultListener_) w->bus->cpuFaultListener_(address, false);
    return 0;
  }
  // Unlike a single Access, this is not all or nothing: bytes before the failing one have already
  // been read, with whatever effect that had on a device.
  for (unsigned i = 0; i < size && i < 8; ++i) {
    std::uint32_t byte = 0;
    if (!w->bus->Access(address + i, 1, &byte, 0, Initiator::kCpu)) {
      if (w->bus->cpuFaultListener_) w->bus->cpuFaultListener_(address + i, false);
      return 0;
    }
    value |= std::uint64_t(byte) << (8 * i);
  }
  return value;
}

void BusEngineHooks::Write(uc_engine *, std::uint64_t offset, unsigned size, std::uint64_t value, void *window) {
  auto *w = static_cast<Bus::CpuWindow *>(window);
  const std::uint32_t address = std::uint32_t(w->base + offset);
  bool ok = true;
  std::uint32_t failedAt = address;
  if (size == 1 || size == 2 || size == 4) {
    ok = w->bus->Access(address, size, nullptr, std::uint32_t(value), Initiator::kCpu);
  } else {
    for (unsigned i = 0; i < size && i < 8 && ok; ++i) {
      // Tracks the byte being tried, so the listener gets the exact address that failed. Bytes
      // written before it stay written.
      failedAt = address + i;
      ok = w->bus->Access(address + i, 1, nullptr, std::uint32_t(value >> (8 * i)) & 0xFF, Initiator::kCpu);
    }
  }
  if (!ok && w->bus->cpuFaultListener_) w->bus->cpuFaultListener_(failedAt, true);
}

// The engine is about to store into flash or read-only memory, and will do so whatever this
// returns (returning false would stop it with a program counter it has not kept up to date). So
// the overwritten bytes are noted here and put back by SettleCpuWrites.
bool BusEngineHooks::WriteProtected(uc_engine *, uc_mem_type, std::uint64_t address, int size, std::int64_t value,
                                    void *bus) {
  static_cast<Bus *>(bus)->StoreIgnored(std::uint32_t(address), unsigned(size), std::uint64_t(value));
  return true;
}

void Bus::StoreIgnored(std::uint32_t address, unsigned size, std::uint64_t value) {
  // The previous store has reached the array by now, so it is undone before this one's old bytes
  // are copied. Otherwise the copy could save stored bytes as if they were the real content.
  SettleCpuWrites();
  if (size == 0 || size > 8) return;
  std::uint64_t spanEnd;
  const Region *region = FindSpan(address, spanEnd);
  if (region && IgnoresWrites(region->kind) && address + std::uint64_t(size) <= spanEnd) {
    PendingStore store{region, address, size, value, {}};
    std::memcpy(store.old, region->data + (address - region->base), size);
    pending_.push_back(store);
    return;
  }
  // A store across two regions: each byte on its own.
  for (unsigned i = 0; i < size; ++i) {
    const std::uint64_t at = std::uint64_t(address) + i;
    if (at >= kSpaceEnd) break;
    region = Find(std::uint32_t(at));
    // Bytes in RAM, in registers or outside every region have nothing to put back, so they are not
    // noted.
    if (!region || !IgnoresWrites(region->kind)) continue;
    PendingStore store{region, std::uint32_t(at), 1, (value >> (8 * i)) & 0xFF, {}};
    store.old[0] = region->data[at - region->base];
    pending_.push_back(store);
  }
}

// Until this runs, the array still holds what the CPU stored, so code that reads region data
// without going through Access must call it first.
void Bus::SettleCpuWrites() {
  if (pending_.empty()) return;
  // Newest first, so that repeated stores to the same bytes leave the oldest content.
  for (auto it = pending_.rbegin(); it != pending_.rend(); ++it) {
    std::memcpy(it->region->data + (it->address - it->region->base), it->old, it->size);
  }
  // Then, in program order, the stores a flash controller takes.
  std::vector<PendingStore> stores;
  // The list is emptied before any controller is called, so a controller that comes back into the
  // bus finds nothing pending and no store is replayed twice.
  stores.swap(pending_);
  for (const PendingStore &store : stores) {
    MmioDevice *controller = store.region->kind == RegionKind::kFlash ? store.region->device : nullptr;
    if (!controller) continue;
    unsigned done = 0;
    while (done < store.size) {
      // Cuts by remaining size, not by address: 8 bytes go as 4 and 4.
      const unsigned part = store.size - done >= 4 ? 4 : store.size - done >= 2 ? 2 : 1;
      const std::uint32_t address = store.address + done;
      const std::uint32_t offset = address - store.region->base;
      const std::uint32_t value = std::uint32_t(store.value >> (8 * done)) & LowBits(part);
      if (controller->Faults(offset, part, true, Initiator::kCpu) ||
          controller->RefusesWrite(offset, part, value, Initiator::kCpu)) {
        if (cpuFaultListener_) cpuFaultListener_(address, true);
        // Drops the rest of this store only; parts already taken stand, and later stores are still
        // delivered.
        break;
      }
      controller->Write(offset, part, value, Initiator::kCpu);
      done += part;
    }
  }
}

// Call it once the regions are complete: an engine does not see regions added afterwards. The
// engine keeps pointers to this bus, its windows and the region arrays, so they must outlive its
// use. On failure, mappings already made stay in the engine.
bool Bus::MapInto(uc_engine *uc) {
  std::size_t pageSize = 0;
  if (uc_query(uc, UC_QUERY_PAGE_SIZE, &pageSize) != UC_ERR_OK || pageSize == 0) return false;
  const std::uint64_t page = pageSize;

  // Every boundary of every region on this bus and the buses under it.
  std::vector<std::uint64_t> cuts{0, kSpaceEnd};
  for (const Bus *bus = this; bus; bus = bus->parent_) {
    for (const Region &region : bus->regions_) {
      if (region.size == 0) continue;
      cuts.push_back(region.base);
      cuts.push_back(End(region));
    }
  }
  std::sort(cuts.begin(), cuts.end());
  // Between two neighbouring cuts no region begins or ends, so looking up the first address
  // settles the whole interval.
  cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());

  // What answers between the cuts, as page runs: memory pages the engine reaches directly, and
  // runs of pages it reaches through callbacks (registers, reserved space, partly covered pages).
  struct Direct {
    std::uint64_t begin, end;
    const Region *region;
  };
  std::vector<Direct> direct;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> callback;
  auto addCallback = [&](std::uint64_t begin, std::uint64_t end) {
    // Rounds outwards to whole pages, as the engine maps nothing smaller. With 0x1000-byte pages,
    // 0x1400-0x1800 becomes 0x1000-0x2000.
    begin = begin / page * page;
    end = (end + page - 1) / page * page;
    // Comparing with the last run alone is enough because the intervals arrive in ascending order.
    // Merging matters, since the engine refuses overlapping mappings.
    if (!callback.empty() && begin <= callback.back().second) {
      callback.back().second = std::max(callback.back().second, end);
    } else {
      callback.emplace_back(begin, end);
    }
  };
  for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
    const std::uint64_t begin = cuts[i], end = cuts[i + 1];
    const Region *region = Find(std::uint32_t(begin));
    if (!region) continue;
    if (!IsMemory(region->kind)) {
      addCallback(begin, end);
      continue;
    }
    // The whole pages inside the interval. With 0x1000-byte pages, memory at 0x1400-0x3800 is
    // direct for 0x2000-0x3000, and the pages at 0x1000 and 0x3000 go through callbacks.
    const std::uint64_t inner0 = (begin + page - 1) / page * page, inner1 = end / page * page;
    if (inner0 >= inner1) {
      addCallback(begin, end);
      continue;
    }
    if (begin < inner0) addCallback(begin, inner0);
    // The boundary of a hidden region can cut a visible one in two; joining the halves saves a
    // mapping.
    if (!direct.empty() && direct.back().region == region && direct.back().end == inner0) {
      direct.back().end = inner1;
    } else {
      direct.push_back(Direct{inner0, inner1, region});
    }
    if (inner1 < end) addCallback(inner1, end);
  }
  // A page that a callback run covers is served by callbacks only.
  std::vector<Direct> mapped;
  for (const Direct &d : direct) {
    std::uint64_t at = d.begin;
    for (const auto &run : callback) {
      // Callback runs are in ascending order, so at only moves forward. A run at 0x2000-0x3000
      // inside a direct range 0x0-0x5000 leaves 0x0-0x2000 and 0x3000-0x5000.
      if (run.second <= at || run.first >= d.end) continue;
      if (run.first > at) mapped.push_back(Direct{at, run.first, d.region});
      at = std::max(at, run.second);
    }
    if (at < d.end) mapped.push_back(Direct{at, d.end, d.region});
  }

  for (const Direct &d : mapped) {
    // Without write permission on flash and read-only pages, a store there triggers the
    // WriteProtected hook, which is what lets the store be undone.
    const std::uint32_t perms = d.region->kind == RegionKind::kRam ? UC_PROT_ALL : UC_PROT_READ | UC_PROT_EXEC;
    // Maps the region's own array, not a copy, so the engine and Access work on the same bytes.
    if (uc_mem_map_ptr(uc, d.begin, d.end - d.begin, perms, d.region->data + (d.begin - d.region->base)) !=
        UC_ERR_OK) {
      return false;
    }
  }
  for (const auto &run : callback) {
    // Each window is allocated separately because the engine keeps its address, which must not
    // move when windows_ grows.
    windows_.push_back(std::make_unique<CpuWindow>(CpuWindow{this, std::uint32_t(run.first)}));
    CpuWindow *window = windows_.back().get();
    if (uc_mmio_map(uc, run.first, run.second - run.first, &BusEngineHooks::Read, window, &BusEngineHooks::Write,
                    window) !=
        UC_ERR_OK) {
      return false;
    }
  }
  uc_hook hook;
  void *onProtected = reinterpret_cast<void *>(&BusEngineHooks::WriteProtected);
  // A begin of 1 above an end of 0 makes the hook cover every address.
  return uc_hook_add(uc, &hook, UC_HOOK_MEM_WRITE_PROT, onProtected, this, 1, 0) == UC_ERR_OK;
}

}  // namespace sim
