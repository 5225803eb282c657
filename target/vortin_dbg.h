// VortinDBG: the program's one target-access object. It owns the probe link and holds what the
// program knows of the connected device: its IDs, memory map, flash organisation and flash loader.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "probe/dbg_dev.h"
#include "probe/err_log.h"
#include "target/connection_settings.h"
#include "target/device_parameters.h"

class VortinDBG {
 public:
  // programFolder is the folder of the running program: flash loaders are found beneath it.
  explicit VortinDBG(std::filesystem::path programFolder = {}, cErrLog &log = cErrLog::Global());
  virtual ~VortinDBG();
  VortinDBG(const VortinDBG &) = delete;
  VortinDBG &operator=(const VortinDBG &) = delete;

  DbgDev &Probe() { return *probe_; }
  ConnectionSettings &Settings() { return settings_; }
  const ConnectionSettings &Settings() const { return settings_; }
  const DeviceParameters &Device() const { return device_; }
  // For the editors that set a device's layout themselves.
  DeviceParameters &MutableDevice() { return device_; }
  const std::filesystem::path &ProgramFolder() const { return programFolder_; }

  // Reads the core and device IDs and fills the device parameters from the device table: 0, 4 when
  // no valid ID answers, or the error of the CPUID read (then nothing changes).
  int IdentifyDevice();
  // Searches the device-ID register: 0, a read error, or 7 when no place holds a known ID.
  int ReadDeviceId(std::uint32_t *idWord);
  // Reads the ID again and records whether it is valid (the identified flag); true when it is.
  bool CheckDeviceId();
  // Reads the flash size of the identified device; Kbytes, 0xFFFF when unknown. Stored as well.
  std::uint32_t ReadFlashSize();

  // Display name of the identified device.
  std::string DeviceName() const;
  // Full path of the device's flash loader; empty when it has none.
  std::filesystem::path LoaderFile() const;

 private:
  // One 4-byte read through the configured access port; the word stays 0xFFFFFFFF when it fails.
  int ReadWord(std::uint32_t address, std::uint32_t *word);
  RowInputs ReadRowInputs(std::uint32_t deviceId);

  std::filesystem::path programFolder_;
  std::unique_ptr<DbgDev> probe_;
  ConnectionSettings settings_;
  DeviceParameters device_;
};
