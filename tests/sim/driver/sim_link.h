// The simulated driver library loaded as the program loads it, with the program's own probe link,
// and a few command sequences of the kind the debug primitives send.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <array>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/hw_constants.h"
#include "common/little_endian.h"
#include "common/status_code.h"
#include "common/vortin_commands.h"
#include "probe/dbg_dev.h"
#include "probe/probe_commands.h"
#include "tests/support/temp_folder.h"

namespace simtest {

// Folder of the library with both export sets, and of the one with the mass set only.
inline std::filesystem::path DriverFolder() { return DRAVIL_SIM_DRIVER_DIR; }
inline std::filesystem::path MassDriverFolder() { return DRAVIL_SIM_MASS_DRIVER_DIR; }

// Points the simulator at a configuration written for the test. Must run before the library is
// first used in the process (each test case runs in a process of its own).
class SimConfigFile {
 public:
  explicit SimConfigFile(const std::string &text) {
    path_ = dir_ / "VortinSim.ini";
    std::ofstream(path_) << text;
    setenv("VORTIN_SIM_CONFIG", path_.c_str(), 1);
  }
  ~SimConfigFile() { unsetenv("VORTIN_SIM_CONFIG"); }
  const std::filesystem::path &Path() const { return path_; }

 private:
  TempFolder dir_;
  std::filesystem::path path_;
};

// Calls one of the simulated driver library's own text calls: "VortinSim_Control" or "VortinSim_Query".
inline std::string CallSimulator(const std::filesystem::path &folder, const char *name, const std::string &text) {
  void *handle = dlopen((folder / vortin::kDriverLibraryName).c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) return std::string("ERROR ") + dlerror();
  using Fn = int (*)(const char *, char *, int);
  auto fn = reinterpret_cast<Fn>(dlsym(handle, name));
  std::string reply(64 * 1024, '\0');
  if (fn) fn(text.c_str(), reply.data(), static_cast<int>(reply.size()));
  dlclose(handle);
  reply.resize(std::strlen(reply.c_str()));
  return fn ? reply : std::string("ERROR no ") + name;
}

// Puts the probe behind dev into SWD (or JTAG) debug mode, as the connect sequence ends up doing.
inline int EnterDebug(DbgDev &dev, bool jtag = false) {
  std::uint8_t answer[2] = {};
  vortin::CommandBlock block = probe_commands::Make({0xF2, 0x30, jtag ? vortin::kEnterJtag : vortin::kEnterSwd},
                                                    vortin::kDirFromProbe, answer, sizeof answer);
  return dev.SendCommand(&block, answer);
}

class SimLink {
 public:
  explicit SimLink(std::filesystem::path folder = DriverFolder())
      : folder_(std::move(folder)), own_(std::make_unique<DbgDev>(0, log_)), dev_(*own_) {}
  // Over a probe link that someone else owns (the program's target-access object).
  explicit SimLink(DbgDev &dev, std::filesystem::path folder = DriverFolder()) : folder_(std::move(folder)), dev_(dev) {}

  DbgDev &Dev() { return dev_; }
  cErrLog &Log() { return log_; }

  int Open(int index = 0) { return dev_.OpenProbe(folder_, index); }

  // The library's own control call (present in every build of the simulated driver).
  std::string Control(const std::string &command) { return CallSimulator(folder_, "VortinSim_Control", command); }
  std::string Query(const std::string &what) { return CallSimulator(folder_, "VortinSim_Query", what); }

  // One block with an answer buffer; returns the status code of SendCommand.
  int Send(std::initializer_list<std::uint8_t> command, std::uint8_t direction, std::uint8_t *data,
           std::uint32_t length, bool status, std::uint8_t commandLength = vortin::kCommandLength) {
    vortin::CommandBlock block = probe_commands::Make(command, direction, data, length);
    block.SetCommandLength(commandLength);
    return dev_.SendCommand(&block, status ? data : nullptr);
  }

  int GetMode(int &mode) {
    std::uint8_t answer[2] = {};
    const int rc = Send({0xF5}, 1, answer, 2, false);
    mode = answer[0];
    return rc;
  }
  int EnterDebug(bool jtag = false) { return simtest::EnterDebug(dev_, jtag); }
  int ExitDebug() { return Send({0xF2, 0x21}, 1, nullptr, 0, false); }

  // Registers through the probe link's own primitives.
  int ReadDebug(std::uint32_t address, std::uint32_t &value, std::uint8_t ap = 0) {
    value = 0;
    return dev_.ReadDebugRegister(address, &value, ap);
  }
  std::uint32_t ReadDebug(std::uint32_t address) {
    std::uint32_t v = 0;
    EXPECT_EQ(ReadDebug(address, v), status::kOk) << std::hex << address;
    return v;
  }
  int WriteDebug(std::uint32_t address, std::uint32_t value, std::uint8_t ap = 0) {
    return dev_.WriteDebugRegister(address, value, ap);
  }
  int ReadCore(int reg, std::uint32_t &value, std::uint8_t ap = 0) {
    value = 0;
    return dev_.ReadCoreRegister(reg, &value, ap);
  }
  // The raw status word of a core register write (0x80, or 0x0D when it reads back differently),
  // which the probe link's primitive deliberately hides.
  std::uint16_t WriteCore(int reg, std::uint32_t value, std::uint8_t ap = 0) {
    std::uint8_t a[2] = {};
    Send({0xF2, 0x34, static_cast<std::uint8_t>(reg), B(value, 0), B(value, 1), B(value, 2), B(value, 3), ap}, 1, a,
         2, true);
    return LoadLe16(a);
  }
  // 32-bit memory command followed by the long transfer status: the status code and fault word.
  int ReadMemory32(std::uint32_t address, std::uint8_t *out, std::uint16_t length, std::uint32_t *fault = nullptr) {
    int rc = Send({0xF2, 0x07, B(address, 0), B(address, 1), B(address, 2), B(address, 3), B(length, 0),
                   B(length, 1), 0},
                  1, out, length, false);
    if (rc != status::kOk) return rc;
    return TransferStatus(fault);
  }
  int WriteMemory32(std::uint32_t address, std::uint8_t *in, std::uint16_t length, std::uint32_t *fault = nullptr) {
    int rc = Send({0xF2, 0x08, B(address, 0), B(address, 1), B(address, 2), B(address, 3), B(length, 0),
                   B(length, 1), 0},
                  0, in, length, false);
    if (rc != status::kOk) return rc;
    return TransferStatus(fault);
  }
  int TransferStatus(std::uint32_t *fault) {
    std::uint8_t a[12] = {};
    const int rc = Send({0xF2, 0x3E}, 1, a, 12, true);
    if (fault) *fault = LoadLe32(a + 4);
    return rc;
  }

  // Run control as the debug primitives do it.
  int Halt() { return WriteDebug(HW_DHCSR, HW_DHCSR_KEY | HW_DHCSR_C_HALT | HW_DHCSR_C_DEBUGEN); }
  int Run() { return WriteDebug(HW_DHCSR, HW_DHCSR_KEY | HW_DHCSR_C_DEBUGEN); }
  bool WaitDhcsr(std::uint32_t mask, std::uint32_t want, double seconds = 2.0) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    do {
      std::uint32_t v = 0;
      if (ReadDebug(HW_DHCSR, v) == status::kOk && (v & mask) == want) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    } while (std::chrono::steady_clock::now() < end);
    return false;
  }

  // Writes Thumb code at address and runs it from there until it halts; R0 on the way in and out.
  bool RunCode(std::uint32_t address, const std::vector<std::uint16_t> &code, std::uint32_t &r0) {
    std::vector<std::uint8_t> bytes;
    for (std::uint16_t h : code) {
      bytes.push_back(static_cast<std::uint8_t>(h));
      bytes.push_back(static_cast<std::uint8_t>(h >> 8));
    }
    while (bytes.size() % 4) bytes.push_back(0);
    if (WriteMemory32(address, bytes.data(), static_cast<std::uint16_t>(bytes.size())) != status::kOk) return false;
    if (WriteCore(15, address | 1) != vortin::kStatusCoreRegisterVerify) return false;  // bit 0 reads back clear
    WriteCore(0, r0);
    if (Run() != status::kOk) return false;
    if (!WaitDhcsr(HW_DHCSR_S_HALT, HW_DHCSR_S_HALT)) return false;
    return ReadCore(0, r0) == status::kOk;
  }

 private:
  static std::uint8_t B(std::uint32_t v, int i) { return static_cast<std::uint8_t>(v >> (8 * i)); }

  std::filesystem::path folder_;
  cErrLog log_;
  std::unique_ptr<DbgDev> own_;
  DbgDev &dev_;
};

}  // namespace simtest
