#include "flash/dual_bank.h"

#include "target/device_parameters.h"

bool DualBankCapable(VortinDBG &target, OptionBytes &options) {
  switch (target.Device().device_id) {
    case 0x419:
    case 0x434:
      return IsDualBankCapable(static_cast<int>(options.ReadProtectionLevel()), target.ReadTargetWord(0x1FFF7BF0));
    case 0x470: {
      const std::uint32_t both = (1u << 24) | (1u << 25);
      return (target.ReadTargetWord(0x1FFF7500) & both) != both;
    }
    default: return false;
  }
}

bool DualBank1MbEnabled(VortinDBG &target, OptionBytes &options) {
  // Only the option control register's devices have the bit; elsewhere the address is no register
  // and a failed read would look like a set bit.
  const std::uint32_t id = target.Device().device_id;
  if (id != 0x419 && id != 0x434) return false;
  return DualBankCapable(target, options) && (target.ReadTargetWord(0x40023C14) & (1u << 30)) != 0;
}

bool DualBankMode(VortinDBG &target) {
  if (target.Device().device_id == 0x470) return (target.ReadTargetWord(0x40022020) & (1u << 22)) != 0;
  return (target.ReadTargetWord(0x40023C14) & (1u << 29)) != 0;
}
