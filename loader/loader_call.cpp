#include "loader/loader_call.h"

#include <algorithm>
#include <iterator>

#include "common/hw_constants.h"

namespace {

constexpr std::uint32_t kVoltageRangeDevices[] = {0x411, 0x423, 0x433, 0x413, 0x419, 0x431, 0x421, 0x449,
                                                  0x434, 0x441, 0x458, 0x451, 0x452, 0x463, 0x450};
constexpr int kRegLr = 14, kRegPc = 15, kRegXpsr = 16, kRegMsp = 17;

}  // namespace

LoaderRegisterBlock BuildRegisterBlock(const std::array<std::uint32_t, 4> &args, std::uint32_t returnAddress,
                                       std::uint32_t entry, std::uint32_t stackTop) {
  LoaderRegisterBlock block{};
  std::copy(args.begin(), args.end(), block.begin());
  block[kRegLr] = returnAddress;
  block[kRegPc] = entry;
  block[kRegXpsr] = HW_XPSR_T;
  block[kRegMsp] = stackTop;
  return block;
}

bool TakesVoltageRange(std::uint32_t deviceId) {
  return std::find(std::begin(kVoltageRangeDevices), std::end(kVoltageRangeDevices), deviceId) !=
         std::end(kVoltageRangeDevices);
}

bool SectorEraseReadsOptionWord(std::uint32_t deviceId) { return deviceId == 0x415 || deviceId == 0x461; }

std::array<std::uint32_t, 2> SectorEraseArguments(std::uint32_t deviceId, std::uint32_t voltageRange,
                                                  std::uint32_t flashSizeKb, std::uint32_t optionWord) {
  if (TakesVoltageRange(deviceId)) return {voltageRange, 0};
  if (SectorEraseReadsOptionWord(deviceId)) {
    const std::uint32_t size = flashSizeKb == 1024 ? 0 : flashSizeKb == 512 ? 1 : flashSizeKb == 256 ? 2 : 0;
    return {size, (optionWord >> 21) & 1u};
  }
  return {0, 0};
}

std::vector<TargetWordWrite> WatchdogRefreshWrites(std::uint32_t deviceId) {
  const std::uint32_t kr = HW_IWDG_KR, pr = HW_IWDG_PR;
  const std::uint32_t wwdgCfr = HW_WWDG_BASE + HW_WWDG_CFR, wwdgCr = HW_WWDG_BASE + HW_WWDG_CR;
  switch (deviceId) {
    case 0x9A8:
    case 0x9B0: return {};
    case 0x450:
      return {{HW_IWDG1_BASE_0X450 + kr, HW_IWDG_KEY_REFRESH}, {HW_IWDG1_BASE_0X450 + kr, HW_IWDG_KEY_ACCESS},
              {HW_IWDG1_BASE_0X450 + pr, 6},                   {HW_IWDG2_BASE_0X450 + kr, HW_IWDG_KEY_REFRESH},
              {HW_IWDG2_BASE_0X450 + kr, HW_IWDG_KEY_ACCESS},  {HW_IWDG2_BASE_0X450 + pr, 6},
              {wwdgCfr, 0x1FF},                                {wwdgCr, 0x7F}};
    case 0x495:
      return {{HW_IWDG_BASE + kr, HW_IWDG_KEY_REFRESH},
              {HW_IWDG_BASE + kr, HW_IWDG_KEY_ACCESS},
              {HW_IWDG_BASE + pr, 7},
              {HW_IWDG_BASE + HW_IWDG_RLR, 0xFFF},
              {HW_IWDG_BASE + HW_IWDG_WINR, 0xFFF},
              {wwdgCfr, 0x1FF},
              {wwdgCr, 0x7F}};
    default:
      return {{HW_IWDG_BASE + kr, HW_IWDG_KEY_REFRESH},
              {HW_IWDG_BASE + kr, HW_IWDG_KEY_ACCESS},
              {HW_IWDG_BASE + pr, 7},
              {wwdgCfr, 0x1FF},
              {wwdgCr, 0x7F}};
  }
}
