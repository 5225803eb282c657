// How a byte range is written into a memory that is erased a unit at a time: a unit written whole
// from its start is erased and written as it comes; a part of a unit is merged into the unit's
// present bytes, read first, and the whole unit is erased and written again. The plan is worked
// out here from the loader's sector table and the device's data memory, apart from the probe
// traffic that carries it out.
#pragma once

#include <cstdint>
#include <vector>

#include "loader/storage_info.h"
#include "target/device_parameters.h"

struct EraseUnit {
  std::uint32_t start = 0;
  std::uint32_t size = 0;  // 0: no unit holds the address
  bool operator==(const EraseUnit &) const = default;
};

// One data-memory bank: each is erased as a whole.
struct DataBank {
  std::uint64_t start = 0;
  std::uint64_t size = 0;  // 0: the device has no such bank
  bool Holds(std::uint64_t a) const { return size != 0 && a >= start && a < start + size; }
  std::uint64_t End() const { return start + size; }
};
struct DataBanks {
  DataBank first, second;
};
// The two data-memory banks of the devices that have them; empty banks otherwise.
DataBanks DataBanksOf(const DeviceParameters &device);

// The unit a rewrite of length bytes at address reads, merges and writes back. Each data-memory
// bank is one unit, and a write that reaches the end of the first bank takes both; otherwise the
// loader's sector holding the address (the table patched for a 1-Mbyte device in two banks).
EraseUnit RewriteUnitOf(std::uint32_t address, std::uint32_t length, const DeviceParameters &device,
                        StorageInfo &info, bool dualBank1Mb);

enum class FlashStepKind {
  kEraseAndWrite,  // a whole unit from its start: erased and written without reading
  kRewrite,        // part of a unit: read, merged, erased and written back
  kOutOfRange,     // no unit of the loader's memory holds the address: the write ends here
};

struct FlashWriteStep {
  FlashStepKind kind = FlashStepKind::kOutOfRange;
  std::uint32_t address = 0;
  std::uint32_t length = 0;
  std::uint32_t offset = 0;  // of the step's first byte in the data written
  EraseUnit unit;            // the unit the step erases
  bool operator==(const FlashWriteStep &) const = default;
};

// The steps of writing length bytes at address, in order; the last one is kOutOfRange when the
// range leaves the loader's memory (nothing after it is written).
std::vector<FlashWriteStep> PlanFlashWrite(std::uint32_t address, std::uint32_t length, const DeviceParameters &device,
                                           StorageInfo info, bool dualBank1Mb);
