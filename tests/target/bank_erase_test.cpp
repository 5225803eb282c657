// Which devices offer the bank-erase commands, from the words their identification read.
#include <gtest/gtest.h>

#include "common/hw_flash.h"
#include "target/bank_erase.h"

namespace {

TEST(BankErase, OfferedByDeviceSizeAndOptionWords) {
  constexpr std::uint32_t kDualBankOption = 0xFFFF7FFF;  // bit 15 clear: two banks possible
  struct Case {
    const char *what;
    std::uint32_t device, kbytes;
    RowInputs reads;
    bool offered;
  };
  const Case cases[] = {
      {"0x430 always", 0x430, 768, {}, true},
      {"0x436 always", 0x436, 384, {}, true},
      {"0x437 always", 0x437, 512, {}, true},
      {"0x413 never", 0x413, 1024, {}, false},
      {"0x415 of 1 Mbyte", 0x415, 1024, {.option_register = 0}, true},
      {"0x415 smaller, one bank", 0x415, 512, {.option_register = ~HW_OPTR_OPTR_DUALBANK}, false},
      {"0x415 smaller, two banks", 0x461, 256, {.option_register = HW_OPTR_OPTR_DUALBANK}, true},
      {"0x419 that cannot run two banks", 0x419, 1024, {.read_protection_level = 1, .option_control = 0}, true},
      {"0x419 able, running one bank", 0x419, 1024,
       {.read_protection_level = 0, .dual_bank_option = kDualBankOption, .option_control = 0}, false},
      {"0x434 able, running two banks", 0x434, 1024,
       {.read_protection_level = 0, .dual_bank_option = kDualBankOption, .option_control = HW_OPTCR_OPTCR_DB1M},
       true},
      {"0x451 two banks", 0x451, 2048, {.option_control = 0}, true},
      {"0x451 one bank", 0x451, 2048, {.option_control = HW_OPTCR_OPTCR_NDBANK}, false},
  };
  for (const Case &c : cases) {
    DeviceParameters device;
    device.device_id = c.device;
    device.flash_size = c.kbytes;
    EXPECT_EQ(BankEraseOffered(device, c.reads), c.offered) << c.what;
  }
}

}  // namespace
