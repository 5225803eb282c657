// A board's services with a clock the test moves by hand.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "sim/board/board_hardware.h"
#include "sim/board/board_services.h"
#include "sim/board/bus.h"
#include "sim/board/device_model.h"

namespace sim {

class FakeBoardServices : public BoardServices {
 public:
  void RequestSystemReset() override { ++resetRequests; }
  void RequestOptionReload() override { ++optionReloads; }
  bool CoreHalted(int) const override { return halted; }
  bool TraceEnabled(int) const override { return traceEnabled; }
  void EmitSwo(const std::uint8_t *bytes, std::size_t count, std::uint32_t hz) override {
    swo.insert(swo.end(), bytes, bytes + count);
    swoHz = hz;
  }
  std::uint64_t NowNs() const override { return nowNs; }
  std::uint32_t CoreClockHz() const override { return coreClockHz; }
  double SupplyVolts() const override { return volts; }
  void FlashChanged(std::uint32_t, std::uint32_t) override {}
  bool DebugIntrusion() const override { return intrusion; }

  void Advance(std::uint64_t ns) { nowNs += ns; }

  int resetRequests = 0;
  int optionReloads = 0;
  bool halted = false;
  bool traceEnabled = false;
  std::vector<std::uint8_t> swo;
  std::uint32_t swoHz = 0;
  std::uint64_t nowNs = 1'000'000;
  std::uint32_t coreClockHz = 25'000'000;
  double volts = 3.3;
  bool intrusion = true;  // the test reads through the debug side
};

// The hardware of one board with each core's private bus, read and written as the debug port does.
class TestBoard {
 public:
  explicit TestBoard(const BoardOptions &options)
      : options_(options), hardware(*FindDeviceModel(options.device), options_, services) {
    for (int core = 0; core < hardware.CoreCount(); ++core) {
      coreBuses.push_back(std::make_unique<Bus>(&hardware.SystemBus()));
      hardware.AddCorePrivateBlocks(core, *coreBuses.back());
    }
  }
  // A board of that device with erased flash.
  explicit TestBoard(std::uint16_t device) : TestBoard(Options(device)) {}

  static BoardOptions Options(std::uint16_t device) {
    BoardOptions options;
    options.device = device;
    options.preset = "blank";
    return options;
  }

  // An access as the debug port makes it; false on a bus fault.
  bool Read(std::uint32_t address, std::uint32_t &value, int core = 0, unsigned size = 4) {
    return coreBuses[core]->Read(address, size, value);
  }
  std::uint32_t Read(std::uint32_t address, int core = 0) {
    std::uint32_t value = 0xDEADBEEF;
    coreBuses[core]->Read(address, 4, value);
    return value;
  }
  bool Write(std::uint32_t address, std::uint32_t value, int core = 0, unsigned size = 4) {
    return coreBuses[core]->Write(address, size, value);
  }
  void Tick(std::uint64_t ns) {
    services.Advance(ns);
    hardware.Tick();
  }

  FakeBoardServices services;

 private:
  BoardOptions options_;

 public:
  BoardHardware hardware;
  std::vector<std::unique_ptr<Bus>> coreBuses;
};

}  // namespace sim
