#include "target/bank_erase.h"

#include "common/hw_flash.h"

bool BankEraseOffered(const DeviceParameters &device, const RowInputs &reads) {
  switch (device.device_id) {
    case 0x430:
    case 0x436:
    case 0x437: return true;
    case 0x415:
    case 0x461: return device.flash_size == 1024 || (reads.option_register & HW_OPTR_OPTR_DUALBANK) != 0;
    case 0x419:
    case 0x434:
      // Offered unless the device could run as two banks but runs as one.
      return !(IsDualBankCapable(reads.read_protection_level, reads.dual_bank_option) &&
               (reads.option_control & HW_OPTCR_OPTCR_DB1M) == 0);
    case 0x451: return (reads.option_control & HW_OPTCR_OPTCR_NDBANK) == 0;
    default: return false;
  }
}
