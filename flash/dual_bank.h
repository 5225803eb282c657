// The dual-bank tests of the devices whose flash can run as two banks, read from the device's
// option words as they are now.
#pragma once

#include "optionbytes/option_bytes.h"
#include "target/vortin_dbg.h"

// 0x419 and 0x434 at read-out protection level 0 with the bank option clear, and 0x470 unless
// both of its area-unit bits are set.
bool DualBankCapable(VortinDBG &target, OptionBytes &options);
// A 1-Mbyte device of the first kind running as two banks.
bool DualBank1MbEnabled(VortinDBG &target, OptionBytes &options);
// The bank-mode bit: bit 22 of OPTR on 0x470, else bit 29 of OPTCR.
bool DualBankMode(VortinDBG &target);
