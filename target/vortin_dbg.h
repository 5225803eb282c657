// VortinDBG: the program's one target-access object. It owns the probe link and holds what the
// program knows of the connected device: its IDs, memory map, flash organisation and flash loader.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "common/user_interface.h"
#include "probe/dbg_dev.h"
#include "probe/err_log.h"
#include "probe/vexa32_prog.h"
#include "target/connection_settings.h"
#include "target/device_parameters.h"

class VortinDBG {
 public:
  // programFolder is the folder of the running program: flash loaders are found beneath it. ui
  // receives progress and the few messages of the connection.
  explicit VortinDBG(UserInterface &ui, std::filesystem::path programFolder = {}, cErrLog &log = cErrLog::Global());
  virtual ~VortinDBG();
  VortinDBG(const VortinDBG &) = delete;
  VortinDBG &operator=(const VortinDBG &) = delete;

  DbgDev &Probe() { return *probe_; }
  // The runner of routines in target RAM, over the probe link in use.
  cVexa32Prog &Routines() { return routines_; }
  ConnectionSettings &Settings() { return settings_; }
  const ConnectionSettings &Settings() const { return settings_; }
  const DeviceParameters &Device() const { return device_; }
  // The target words the last identification read for the device's row.
  const RowInputs &IdentificationReads() const { return rowInputs_; }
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

  // The connection, driven by the connection settings. Connect opens the selected probe and attaches
  // to the target: 0, 15 (connected; the probe's firmware is not the latest) or an error.
  int Connect(const std::filesystem::path &folder);
  int ConnectTarget(int interface, int underReset, int lowPower, int hotPlug, std::uint8_t ap);
  int ResetTarget(int mode, std::uint8_t ap);
  bool ResetAndRun();
  bool VectorReset();
  int CloseConnection(std::uint8_t ap);
  // Destroys the probe link and starts a fresh one (closing the connection on the way).
  void RecreateProbeLink();

  // The core's state through the configured access port; an access-port fault is tried once more.
  int ReadCoreState(int *state);

  // Target memory through the configured access port.
  std::uint32_t ReadTargetWord(std::uint32_t address);  // 0xFFFFFFFF when the read failed
  int WriteTargetWord(std::uint32_t address, std::uint32_t value);
  // Ranges in chunks, with progress on the waiting panel or (toProgramBar) the program dialog's bar.
  // errorOffset, after a failure, is where in the range the probe reported the fault (0 when it
  // reported none inside the range).
  int ReadMemoryWithProgress(std::uint32_t address, std::uint32_t length, std::uint8_t *buffer,
                             std::uint32_t *transferStatus, std::uint32_t *errorOffset, bool showProgress,
                             bool toProgramBar);
  int WriteMemoryWithProgress(std::uint32_t address, std::uint32_t length, const std::uint8_t *buffer,
                              std::uint32_t *transferStatus, std::uint32_t *errorOffset, bool showProgress,
                              bool toProgramBar);
  // Resets the target and starts it at entry with the given stack.
  int StartProgram(std::uint32_t stackPointer, std::uint32_t entry);
  std::uint32_t PageOfAddress(std::uint32_t address) const;

  // Display name of the identified device.
  std::string DeviceName() const;
  // Full path of the device's flash loader; empty when it has none.
  std::filesystem::path LoaderFile() const;

 private:
  // One 4-byte read through the configured access port; the word stays 0xFFFFFFFF when it fails.
  int ReadWord(std::uint32_t address, std::uint32_t *word);
  RowInputs ReadRowInputs(std::uint32_t deviceId);
  void ShowProgress(bool toProgramBar, const char *text, int percent);
  // Runs move(offset, size) over the range in chunks, with the progress steps of a transfer.
  int MoveInChunks(std::uint32_t address, std::uint32_t length, std::uint32_t chunks, std::uint32_t progressEvery,
                   const char *text, std::uint32_t *transferStatus, std::uint32_t *errorOffset, bool showProgress,
                   bool toProgramBar, const std::function<int(std::uint32_t offset, std::uint32_t size)> &move);
  void PrepareCloseCleanup();

  UserInterface &ui_;
  std::filesystem::path programFolder_;
  cErrLog &log_;
  std::unique_ptr<DbgDev> probe_;
  cVexa32Prog routines_{[this]() -> DbgDev & { return *probe_; }};
  ConnectionSettings settings_;
  DeviceParameters device_;
  RowInputs rowInputs_;
};
