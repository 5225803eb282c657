/*
 * Opens the probe driver at run time and turns its exported names into typed function pointers.
 * Load supplies the handle that either resolver needs to fill its table, and the pointers hold
 * good only until Unload releases the library.
 */
#include "probe/driver_library.h"

#include <dlfcn.h>

namespace driver_library {

namespace {

template <typename Fn>
bool Resolve(Handle handle, const char *name, Fn &out) {
  // The cast trusts the declared type, as dlsym knows nothing of signatures.
  out = reinterpret_cast<Fn>(dlsym(handle, name));
  return out != nullptr;
}

}  // namespace

Handle Load(const std::filesystem::path &folder) {
  // RTLD_NOW binds all functions at once, so an unmet dependency fails here and not at a later
  // call.
  Handle handle = dlopen(vortin::kDriverLibraryName, RTLD_NOW | RTLD_LOCAL);
  if (!handle && !folder.empty()) {
    const std::filesystem::path inFolder = folder / vortin::kDriverLibraryName;
    handle = dlopen(inFolder.c_str(), RTLD_NOW | RTLD_LOCAL);
  }
  return handle;
}

bool Unload(Handle handle) { return dlclose(handle) == 0; }

bool ResolvePrimary(Handle h, PrimaryDriverFunctions &f) {
  // Every name is looked up, so the table shows all that the library has.
  bool all = Resolve(h, "Vortin_Reenumerate", f.Reenumerate);
  // Unlike &&, &= evaluates its right side even when all is already false.
  all &= Resolve(h, "Vortin_GetNbDevices", f.GetNbDevices);
  all &= Resolve(h, "Vortin_GetDeviceInfo", f.GetDeviceInfo);
  all &= Resolve(h, "Vortin_OpenDevice", f.OpenDevice);
  all &= Resolve(h, "Vortin_CloseDevice", f.CloseDevice);
  all &= Resolve(h, "Vortin_SendCommand", f.SendCommand);
  return all;
}

bool ResolveMass(Handle h, MassDriverFunctions &f) {
  bool all = Resolve(h, "VortinMass_Enum_Reenumerate", f.Reenumerate);
  all &= Resolve(h, "VortinMass_Enum_GetNbDevices", f.GetNbDevices);
  all &= Resolve(h, "VortinMass_Enum_GetDevice", f.GetDevice);
  all &= Resolve(h, "VortinMass_GetDeviceInfo", f.GetDeviceInfo);
  all &= Resolve(h, "VortinMass_OpenDevice", f.OpenDevice);
  // The result is dropped on purpose: when the entry is absent, the pointer is null and must be
  // tested before use.
  Resolve(h, "VortinMass_OpenDeviceExclusive", f.OpenDeviceExclusive);
  all &= Resolve(h, "VortinMass_CloseDevice", f.CloseDevice);
  all &= Resolve(h, "VortinMass_SendCommand", f.SendCommand);
  return all;
}

}  // namespace driver_library
