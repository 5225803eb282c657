// DbgDev: the program's gateway to the probe. It binds the driver library, counts, opens and closes
// probes, and carries every probe operation to the driver as one command block.
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "common/vortin_driver.h"
#include "probe/driver_library.h"
#include "probe/connection_modes.h"
#include "probe/err_log.h"
#include "probe/probe_version.h"

// The one lock held around every driver send call in the process. It outlives every DbgDev, so a
// thread waiting on it while the probe link is re-created is never left with a destroyed lock.
std::mutex &ProbeLock();

// The serial text of a device-information record: at most the 37 bytes from its offset, up to a NUL.
std::string SerialFromDeviceInfo(const std::uint8_t record[vortin::kDeviceInfoSize]);

// One memory command of a range transfer: where it goes, where its bytes sit in the caller's buffer,
// how many, and whether it is a 32-bit (wide) or an 8-bit command.
struct MemoryTransfer {
  std::uint32_t address;
  std::uint32_t offset;
  std::uint16_t length;
  bool wide;
};

// The commands that move length bytes at address: bytes up to the first word boundary, words that
// never cross a 1 KB boundary, then the last bytes. False when the range passes 0xFFFFFFFF.
bool PlanMemoryTransfers(std::uint32_t address, std::uint32_t length, std::vector<MemoryTransfer> &plan);

// The core registers as one read-all command delivers them.
struct CoreRegisters {
  std::uint32_t R[15];  // R0 to R14
  std::uint32_t APSR;
  std::uint32_t IPSR;
  std::uint32_t EPSR;
  std::uint32_t MSP;
  std::uint32_t PSP;
  std::uint32_t xPSR;
  std::uint32_t PC;
};

// Core register numbers beyond R0 to R14.
enum CoreRegisterNumber : int { kRegPc = 15, kRegXpsr = 16, kRegMsp = 17, kRegPsp = 18 };

// One register and a bit mask: bits set or cleared in a read-modify-write.
struct RegisterBits {
  std::uint32_t address;
  std::uint32_t mask;
};

// Core states that GetCoreState reports.
enum CoreState : int { kCoreRunning = 0, kCoreHalted = 1, kCoreLockedUp = 2, kCoreSleeping = 3, kCoreInReset = 4 };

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

  // Target memory. The transfer-status argument, when given, receives the fault word of the last
  // transfer status (0 unless the long form is in use).
  int ReadMemory_32Bit(std::uint32_t address, std::uint8_t *buffer, std::uint16_t length, std::uint32_t *transferStatus,
                       std::uint8_t ap);
  int WriteMemory_32Bit(std::uint32_t address, const std::uint8_t *buffer, std::uint16_t length,
                        std::uint32_t *transferStatus, std::uint8_t ap);
  // buffer holds at least 2 bytes: a one-byte read moves two.
  int ReadMemory_8Bit(std::uint32_t address, std::uint8_t *buffer, std::uint16_t length, std::uint32_t *transferStatus,
                      std::uint8_t ap);
  int WriteMemory_8Bit(std::uint32_t address, const std::uint8_t *buffer, std::uint16_t length,
                       std::uint32_t *transferStatus, std::uint8_t ap);
  // Any range at any alignment.
  int ReadMemory(std::uint32_t address, std::uint8_t *buffer, std::uint32_t length, std::uint32_t *transferStatus,
                 std::uint8_t ap);
  int WriteMemory(std::uint32_t address, const std::uint8_t *buffer, std::uint32_t length,
                  std::uint32_t *transferStatus, std::uint8_t ap);

  // Debug, core and access-port registers.
  int ReadDebugRegister(std::uint32_t address, std::uint32_t *value, std::uint8_t ap);
  int WriteDebugRegister(std::uint32_t address, std::uint32_t value, std::uint8_t ap);
  int ReadCoreRegister(int registerNumber, std::uint32_t *value, std::uint8_t ap);
  int WriteCoreRegister(int registerNumber, std::uint32_t value, std::uint8_t ap);
  int ReadAllCoreRegisters(std::uint8_t ap);
  const CoreRegisters &CoreRegisterRecord() const { return coreRegisters_; }
  int ReadDapRegister(std::uint16_t accessPort, std::uint16_t registerAddress, std::uint32_t *value);
  int GetLastTransferStatus(std::uint32_t *faultWord);

  // Run control, resets and probe measurements.
  int GetCoreState(int *state, std::uint8_t ap);
  int HaltCore(int retry, std::uint8_t ap);
  int RunCore(int maskInterrupts, std::uint8_t ap);
  int StepCore(int maskInterrupts, std::uint8_t ap);
  int WaitForReset(double seconds, std::uint8_t ap);
  int ResetWithVectorCatch(int hardware, int coreOnly, std::uint8_t ap);
  int TargetHardReset(int mode);
  int SetSoftwareBreakpoint(std::uint32_t address, std::uint16_t *savedOut, std::uint8_t ap);
  int ReadTargetVoltage(double *voltsOut);

  // The probe's SWO capture: start it at a bit rate (Hz) into a buffer of bufferSize bytes, stop it
  // (what was captured stays readable), count the bytes waiting, and read count of them in capture
  // order, which removes them from the probe.
  int StartTrace(std::uint32_t traceClock, std::uint16_t bufferSize);
  int StopTrace();
  int GetTraceBytesAvailable(std::uint16_t *count);
  int ReadTraceData(std::uint8_t *buffer, std::uint16_t count);

  // The connection: clocks, attaching to the core and letting it go. ConnectTarget brings the core
  // under debug (halted, or running with hot plug); the target-access object completes it.
  int SetSwdFrequency(int index);
  int SetJtagFrequency(int index);
  int GetCurrentMode(std::uint16_t *mode);
  int ConnectTarget(int interface, int underReset, int hotPlug, std::uint8_t ap);
  int EndDebug(std::uint8_t ap);
  // Clears the cleanup bits (through port 0, errors ignored), ends debug and closes the probe.
  int CloseConnection(std::uint8_t ap);
  // Reads the word at address, clears the clear bits, sets the set bits and writes it back; a word
  // that cannot be read is left alone. The result of the read, else of the write.
  int ModifyWord(std::uint32_t address, std::uint32_t set, std::uint32_t clear, std::uint8_t ap);
  // The bits that the connection set for debugging in low-power modes and closing clears again.
  void SetCloseCleanup(std::vector<RegisterBits> cleanup) { closeCleanup_ = std::move(cleanup); }
  int SwdClockIndex() const { return swdClockIndex_; }
  int JtagClockIndex() const { return jtagClockIndex_; }
  bool InDebugMode() const { return debugMode_; }
  std::uint16_t ProbeMode() const { return probeMode_; }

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
  CoreRegisters coreRegisters_{};
  std::vector<RegisterBits> closeCleanup_;


 private:
  int Bind(const std::filesystem::path &folder, int *countOut);
  int CountProbes(int *countOut, int clearFlag);
  int CheckFirmwareAgeAndTrace();
  int SendSimple(std::initializer_list<std::uint8_t> command);
  int SetClock(bool swd, int index);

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
