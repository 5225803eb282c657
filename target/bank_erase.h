// Whether the connected device offers the two bank-erase commands: by its ID, its flash size and
// the option words its identification read.
#pragma once

#include "target/device_parameters.h"

bool BankEraseOffered(const DeviceParameters &device, const RowInputs &reads);
