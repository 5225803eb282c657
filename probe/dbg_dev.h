// DbgDev: the program's gateway to the probe. It binds the driver library, counts, opens and closes
// probes, and carries every probe operation to the driver as one command block.
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>

#include "common/vortin_driver.h"
#include "probe/driver_library.h"
#include "probe/err_log.h"
#include "probe/probe_version.h"

// The one lock held around every driver send call in the process. It outlives every DbgDev, so a
// thread waiting on it while the probe link is re-created is never left with a destroyed lock.
std::mutex &ProbeLock();

// The serial text of a device-information record: at most the 37 bytes from its offset, up to a NUL.
std::string SerialFromDeviceInfo(const std::uint8_t record[vortin::kDeviceInfoSize]);

class DbgDev {
 public:
  enum Flavour : std::uint8_t { kMass = 0, kPrimary = 1 };

  explicit DbgDev(int interfaceNumber = 0, cErrLog &log = cErrLog::Global());
  virtual ~DbgDev();
  DbgDev(const DbgDev &) = delete;
  DbgDev &operator=(const DbgDev &) = delete;

  // Binding and enumeration. An empty folder means none was given.
  int BindAndEnumerate(const std::filesystem::path &folder, int *countOut, int force, int clearFlag);
  int EnumerateProbes(const std::filesystem::path &folder, int *countOut, int clearFlag);
  int GetDeviceInfo(int index, void *record, int size);
  int OpenProbe(const std::filesystem::path &folder, int index);
  int CloseProbe();

  // Hands one block to the driver. statusBuffer, when given, is the data-phase buffer whose first
  // two bytes hold the status word to check.
  int SendCommand(vortin::CommandBlock *block, const std::uint8_t *statusBuffer);

  // Reads the probe's version record into Version().
  int ReadProbeVersion();

  bool IsBound() const { return bound_; }
  bool IsEnumerated() const { return enumerated_; }
  bool IsOpen() const { return open_; }
  Flavour DriverFlavour() const { return flavour_; }
  int ProbeCount() const { return probeCount_; }
  const ProbeVersion &Version() const { return version_; }
  // Only the generation flag is kept apart from the version record: product id 0x3744 is V1.
  bool IsV1Probe() const { return version_.IsV1(); }

  // Opens the next probe for this process alone (a driver that cannot do so opens it normally).
  void SetExclusiveOpen(bool exclusive) { exclusiveOpen_ = exclusive; }

 protected:
  cErrLog &log_;

  // Connection state, advanced by the connection operations.
  ProbeVersion version_;
  std::uint16_t probeMode_ = 0xFF;  // last mode the probe reported
  bool debugMode_ = false;
  int swdClockIndex_ = 1;
  int jtagClockIndex_ = 3;

 private:
  int Bind(const std::filesystem::path &folder, int *countOut);
  int CountProbes(int *countOut, int clearFlag);
  int CheckFirmwareAgeAndTrace();

  driver_library::Handle library_ = nullptr;
  Flavour flavour_ = kMass;
  bool bound_ = false;
  bool enumerated_ = false;
  int probeCount_ = 0;
  int interfaceNumber_ = 0;
  bool exclusiveOpen_ = false;
  std::filesystem::path folder_;
  PrimaryDriverFunctions primary_;
  MassDriverFunctions mass_;
  void *deviceHandle_ = nullptr;  // mass flavour only
  void *openHandle_ = nullptr;
  bool open_ = false;
};
