// Erasing the device's flash through its flash loader: the whole chip, or one of its two banks.
#pragma once

#include <filesystem>

#include "loader/loader_engine.h"
#include "target/device_parameters.h"

namespace erase_kind {
inline constexpr int kBank1 = 0;
inline constexpr int kBank2 = 1;
inline constexpr int kChip = 2;
}  // namespace erase_kind

// Loads the flash loader afresh and erases with the function that fits: a mass erase, or every
// sector when the loader has none; a bank erase only with the loader's bank function. 1 on
// success, 0 on failure (the engine has reported why).
int EraseFlash(int kind, LoaderEngine &loader, const DeviceParameters &device, const std::filesystem::path &flashLoader);
