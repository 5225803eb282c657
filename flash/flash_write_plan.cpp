#include "flash/flash_write_plan.h"

#include <algorithm>

#include "flash/address_classes.h"
#include "loader/sector_map.h"

namespace {

// The loader's sector holding address; size 0 when the address lies outside the loader's memory
// or the table has no sector there.
EraseUnit SectorUnit(std::uint32_t address, StorageInfo &info, bool dualBank1Mb) {
  const std::uint64_t begin = info.start_address, end = begin + info.device_size;
  if (address < begin || address >= end) return {};
  if (dualBank1Mb) SectorStart(1, info, true);  // the table as the two banks number it, before the lookup
  const std::uint32_t n = SectorIndexOf(address, info);
  const std::uint32_t start = SectorStart(n, info, dualBank1Mb);
  const std::uint32_t size = SectorSizeOf(n, info);
  if (size == 0 || address < start || address - start >= size) return {};
  return {start, size};
}

}  // namespace

DataBanks DataBanksOf(const DeviceParameters &device) {
  if (!HasDataMemory(device.device_id) || !device.eeprom.present) return {};
  const DataEeprom &e = device.eeprom;
  return {DataBank{e.base, e.size}, DataBank{e.second_base, e.second_size}};
}

EraseUnit RewriteUnitOf(std::uint32_t address, std::uint32_t length, const DeviceParameters &device,
                        StorageInfo &info, bool dualBank1Mb) {
  const auto [first, second] = DataBanksOf(device);
  if (first.Holds(address)) {
    // Reaching the first bank's end takes the second bank along when it follows directly.
    const bool both = second.size != 0 && second.start == first.start + first.size &&
                      std::uint64_t{address} + length >= first.start + first.size;
    return {static_cast<std::uint32_t>(first.start), static_cast<std::uint32_t>(first.size + (both ? second.size : 0))};
  }
  if (second.Holds(address)) return {static_cast<std::uint32_t>(second.start), static_cast<std::uint32_t>(second.size)};
  return SectorUnit(address, info, dualBank1Mb);
}

std::vector<FlashWriteStep> PlanFlashWrite(std::uint32_t address, std::uint32_t length, const DeviceParameters &device,
                                           StorageInfo info, bool dualBank1Mb) {
  std::vector<FlashWriteStep> steps;
  const auto [first, second] = DataBanksOf(device);
  std::uint32_t d = 0;
  while (d < length) {
    const std::uint64_t a = std::uint64_t{address} + d;
    FlashWriteStep step;
    step.address = static_cast<std::uint32_t>(a);
    step.offset = d;
    if (a > UINT32_MAX) {
      steps.push_back(step);  // the range runs past the end of the address space
      break;
    }
    if (first.Holds(a) || second.Holds(a)) {
      const DataBank &bank = first.Holds(a) ? first : second;
      step.kind = FlashStepKind::kRewrite;
      step.length = static_cast<std::uint32_t>(std::min<std::uint64_t>(length - d, bank.start + bank.size - a));
      step.unit = RewriteUnitOf(step.address, step.length, device, info, dualBank1Mb);
    } else {
      const EraseUnit unit = SectorUnit(step.address, info, dualBank1Mb);
      if (unit.size == 0) {
        steps.push_back(step);
        break;
      }
      step.unit = unit;
      step.length = static_cast<std::uint32_t>(std::min<std::uint64_t>(length - d, std::uint64_t{unit.start} + unit.size - a));
      step.kind = step.address == unit.start && step.length == unit.size ? FlashStepKind::kEraseAndWrite
                                                                          : FlashStepKind::kRewrite;
    }
    steps.push_back(step);
    d += step.length;
  }
  return steps;
}
