// The probe driver library, loaded at run time, and the entry points of its two export sets.
#pragma once

#include <filesystem>

#include "common/vortin_driver.h"

struct PrimaryDriverFunctions {
  decltype(&Vortin_Reenumerate) Reenumerate = nullptr;
  decltype(&Vortin_GetNbDevices) GetNbDevices = nullptr;
  decltype(&Vortin_GetDeviceInfo) GetDeviceInfo = nullptr;
  decltype(&Vortin_OpenDevice) OpenDevice = nullptr;
  decltype(&Vortin_CloseDevice) CloseDevice = nullptr;
  decltype(&Vortin_SendCommand) SendCommand = nullptr;
};

struct MassDriverFunctions {
  decltype(&VortinMass_Enum_Reenumerate) Reenumerate = nullptr;
  decltype(&VortinMass_Enum_GetNbDevices) GetNbDevices = nullptr;
  decltype(&VortinMass_Enum_GetDevice) GetDevice = nullptr;
  decltype(&VortinMass_GetDeviceInfo) GetDeviceInfo = nullptr;
  decltype(&VortinMass_OpenDevice) OpenDevice = nullptr;
  decltype(&VortinMass_OpenDeviceExclusive) OpenDeviceExclusive = nullptr;  // optional
  decltype(&VortinMass_CloseDevice) CloseDevice = nullptr;
  decltype(&VortinMass_SendCommand) SendCommand = nullptr;
};

namespace driver_library {

using Handle = void *;

// Loads the library by its bare name through the system's search order, then from folder when one
// is given. Null when neither place has it.
Handle Load(const std::filesystem::path &folder);

// True when unloading succeeded.
bool Unload(Handle handle);

// Fill the table from the library; true when every entry was found.
bool ResolvePrimary(Handle handle, PrimaryDriverFunctions &out);
// True when every entry but the optional exclusive open was found.
bool ResolveMass(Handle handle, MassDriverFunctions &out);

}  // namespace driver_library
