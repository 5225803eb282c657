// The driver library's exported calls, carried to the process's simulator.
#include <cstdio>
#include <string>

#include "common/file_version.h"
#include "common/vortin_driver.h"
#include "sim/control/simulator.h"

// C linkage keeps the names unmangled so that a caller can look them up, and default visibility
// exports them even in a build that hides symbols.
#define SIM_EXPORT extern "C" __attribute__((visibility("default")))

DRAVIL_FILE_VERSION(DRAVIL_VERSION_MAJOR, DRAVIL_VERSION_MINOR, DRAVIL_VERSION_PATCH, 0);

namespace {

sim::Simulator &S() { return sim::Simulator::Instance(); }

// The result is judged on the whole reply, so a null or short buffer does not change it. A long
// reply is cut to fit with its terminator: "OK 12" in a buffer of 4 arrives as "OK ".
int CopyReply(const std::string &reply, char *out, int size) {
  if (out && size > 0) std::snprintf(out, static_cast<std::size_t>(size), "%s", reply.c_str());
  return reply.rfind("OK", 0) == 0 ? 1 : 0;
}

}  // namespace

SIM_EXPORT int Vortin_Reenumerate(int, int) {
  S().Reenumerate();
  return 1;
}

SIM_EXPORT int Vortin_GetNbDevices(int) { return S().ProbeCount(); }

SIM_EXPORT int Vortin_GetDeviceInfo(int, int index, void *record, int size) {
  return S().DeviceInfo(index, record, size) ? 1 : 0;
}

// The handle is written on failure too: a refused open leaves null there, never the caller's old
// value.
SIM_EXPORT int Vortin_OpenDevice(int, int index, int exclusive, void **handle) {
  if (!handle) return 0;
  *handle = S().Open(index, exclusive != 0);
  return *handle ? 1 : 0;
}

SIM_EXPORT int Vortin_CloseDevice(void *handle) { return S().Close(handle) ? 1 : 0; }

SIM_EXPORT int Vortin_SendCommand(void *handle, void *block, int timeoutMs) {
  return S().Send(handle, block, timeoutMs);
}

SIM_EXPORT int VortinMass_Enum_Reenumerate(void) {
  S().Reenumerate();
  return 1;
}

SIM_EXPORT int VortinMass_Enum_GetNbDevices(void) { return S().ProbeCount(); }

// The reference stored here is what VortinMass_GetDeviceInfo and the two VortinMass open calls
// take as their device.
SIM_EXPORT int VortinMass_Enum_GetDevice(int index, void **device) {
  if (!device) return 0;
  *device = S().ProbeRef(index);
  return *device ? 1 : 0;
}

SIM_EXPORT int VortinMass_GetDeviceInfo(void *device, void *record, int size) {
  return S().DeviceInfoOf(device, record, size) ? 1 : 0;
}

SIM_EXPORT int VortinMass_OpenDevice(void *device, void **handle) {
  if (!handle) return 0;
  *handle = S().OpenRef(device, false);
  return *handle ? 1 : 0;
}

SIM_EXPORT int VortinMass_OpenDeviceExclusive(void *device, void **handle) {
  if (!handle) return 0;
  *handle = S().OpenRef(device, true);
  return *handle ? 1 : 0;
}

// The handle alone identifies the connection, so the device argument is ignored, as in
// VortinMass_SendCommand.
SIM_EXPORT int VortinMass_CloseDevice(void *, void *handle) { return S().Close(handle) ? 1 : 0; }

SIM_EXPORT int VortinMass_SendCommand(void *, void *handle, void *block, int timeoutMs) {
  return S().Send(handle, block, timeoutMs);
}

// The array parameter is really a pointer, so the caller must provide room for four ints.
SIM_EXPORT void Vortin_GetLibraryVersion(int version[4]) {
  if (!version) return;
  version[0] = DRAVIL_VERSION_MAJOR;
  version[1] = DRAVIL_VERSION_MINOR;
  version[2] = DRAVIL_VERSION_PATCH;
  version[3] = 0;
}

// Control of the simulator from tests and tools in the same process.
SIM_EXPORT int VortinSim_Control(const char *command, char *reply, int size) {
  // A null command becomes an empty one, because building a string from a null pointer is
  // undefined.
  return CopyReply(S().Control(command ? command : ""), reply, size);
}

SIM_EXPORT int VortinSim_Query(const char *what, char *reply, int size) {
  return CopyReply(S().Control(what ? what : ""), reply, size);
}
