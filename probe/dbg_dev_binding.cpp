// Binding the driver library, counting probes, device information, open and close.
#include <algorithm>
#include <cstring>

#include "common/status_code.h"
#include "probe/dbg_dev.h"

std::string SerialFromDeviceInfo(const std::uint8_t record[vortin::kDeviceInfoSize]) {
  const char *serial = reinterpret_cast<const char *>(record + vortin::kSerialOffset);
  return std::string(serial, strnlen(serial, vortin::kSerialMaxBytes));
}

DbgDev::DbgDev(int interfaceNumber, cErrLog &log) : log_(log), interfaceNumber_(interfaceNumber) {
  ProbeLock();  // created with the first probe link, kept for the whole process
}

DbgDev::~DbgDev() {
  // Closing the link calls driver functions resolved from library_ and may write traces, so it
  // must come before the log is switched off and the library is unloaded.
  CloseConnection(0);
  log_.DumpToErrorLog();
  log_.SetLogTraceOff();
  if (library_ && driver_library::Unload(library_)) library_ = nullptr;
}

// Runs until it first succeeds, as bound_ is set only at the end. A handle that loaded is kept in
// library_ when neither function set resolves, so the next try skips the load.
int DbgDev::Bind(const std::filesystem::path &folder, int *countOut) {
  if (countOut) *countOut = 0;
  if (!folder.empty()) {
    folder_ = folder;
    log_.StartErrorLog(folder / "Error.log", true);
    log_.SetLogTraceOn(folder / "trace.log");
  }
  if (!library_) {
    library_ = driver_library::Load(folder);
    if (!library_) {
      log_.Trace("Failure loading VortinUSBDriver.dll");
      return status::kDriverMissing;
    }
  }
  log_.Trace("VortinUSBDriver.dll loaded");
  // The primary function set is tried first, and the mass set is needed only when the primary one
  // does not resolve; flavour_ then decides which set the later calls use.
  if (driver_library::ResolvePrimary(library_, primary_)) {
    flavour_ = kPrimary;
  } else {
    flavour_ = kMass;
    if (!driver_library::ResolveMass(library_, mass_)) return status::kDriverMissing;
  }
  bound_ = true;
  return status::kOk;
}

int DbgDev::CountProbes(int *countOut, int clearFlag) {
  if (flavour_ == kPrimary) {
    primary_.Reenumerate(interfaceNumber_, clearFlag);
    probeCount_ = primary_.GetNbDevices(interfaceNumber_);
  } else {
    mass_.Reenumerate();
    probeCount_ = mass_.GetNbDevices();
  }
  // Returning before enumerated_ is set means that, until a first count succeeds, each
  // BindAndEnumerate call counts again, so a probe plugged in later is found.
  if (probeCount_ <= 0) {
    log_.Trace("No Vortin device detected on the USB");
    return status::kNoUsbProbe;
  }
  enumerated_ = true;
  if (countOut) *countOut = probeCount_;
  return status::kOk;
}

int DbgDev::BindAndEnumerate(const std::filesystem::path &folder, int *countOut, int force, int clearFlag) {
  if (!bound_) {
    if (const int rc = Bind(folder, countOut); rc != status::kOk) return rc;
  }
  // The cached count is reused unless force is exactly 1; folder matters only while the library is
  // still unbound.
  if (!enumerated_ || force == 1) return CountProbes(countOut, clearFlag);
  if (countOut) *countOut = probeCount_;
  return status::kOk;
}

int DbgDev::EnumerateProbes(const std::filesystem::path &folder, int *countOut, int clearFlag) {
  return BindAndEnumerate(folder, countOut, 1, clearFlag);
}

int DbgDev::GetDeviceInfo(int index, void *record, int size) {
  if (const int rc = BindAndEnumerate({}, nullptr, 0, 0); rc != status::kOk) return rc;
  if (index < 0 || index >= probeCount_) {
    log_.Trace("Bad Vortin instance id (%d > %d)", index, probeCount_ - 1);
    return status::kBadParameter;
  }
  if (!record) {
    log_.Trace("Bad parameter in GetDeviceInfo (NULL pointer)");
    return status::kBadParameter;
  }
  if (flavour_ == kMass) return status::kNotSupported;
  return primary_.GetDeviceInfo(interfaceNumber_, index, record, size) == 1 ? status::kOk : status::kNoDeviceInfo;
}

int DbgDev::OpenProbe(const std::filesystem::path &folder, int index) {
  if (const int rc = BindAndEnumerate(folder, nullptr, 0, 0); rc != status::kOk) return rc;
  // With a probe already open, index is ignored and only the firmware check runs again.
  if (!open_) {
    if (index < 0 || index >= probeCount_) {
      log_.Trace("Bad Vortin instance id (%d > %d)", index, probeCount_ - 1);
      return status::kNoProbe;
    }
    int result;
    if (flavour_ == kPrimary) {
      result = primary_.OpenDevice(interfaceNumber_, index, exclusiveOpen_ ? 1 : 0, &openHandle_);
    } else {
      mass_.GetDevice(index, &deviceHandle_);
      if (exclusiveOpen_ && mass_.OpenDeviceExclusive) {
        if (mass_.OpenDeviceExclusive(deviceHandle_, &openHandle_) != 1) {
          log_.Trace("Failed opening Vortin device in exclusive mode");
          return status::kNoProbe;
        }
        result = 1;
      } else {
        result = mass_.OpenDevice(deviceHandle_, &openHandle_);
      }
    }
    if (result != 1) {
      log_.Trace("Vortin device USB connection failure");
      return status::kNoProbe;
    }
    // Set before the version is read, because CloseProbe does nothing while open_ is false and the
    // failure path below relies on it to release the handle.
    open_ = true;
    if (const int rc = ReadProbeVersion(); rc != status::kOk) {
      log_.Trace("Vortin get version failure");
      CloseProbe();
      return rc;
    }
    log_.Trace(version_.IsV1() ? "Vortin/V1 device detected" : "Vortin/V2 device detected");
  }
  // A firmware code other than kOk is returned with the probe still open, so a failed result here
  // does not mean that the link is closed.
  return CheckFirmwareAgeAndTrace();
}

int DbgDev::CheckFirmwareAgeAndTrace() {
  const FirmwareAge age = CheckFirmwareAge(version_);
  if (!age.trace.empty()) log_.Trace("%s", age.trace.c_str());
  return age.code;
}

// Can be called repeatedly: a closed probe gives kOk at once. A driver error is only traced, and
// the open state is cleared regardless, so a later OpenProbe opens the device again.
int DbgDev::CloseProbe() {
  if (!open_) return status::kOk;
  if (openHandle_) {
    int result = 1;
    if (flavour_ == kPrimary) {
      result = primary_.CloseDevice(openHandle_);
    } else if (deviceHandle_) {
      result = mass_.CloseDevice(deviceHandle_, openHandle_);
    }
    if (result != 1) log_.Trace("Error closing USB communication");
  }
  open_ = false;
  openHandle_ = nullptr;
  return status::kOk;
}
