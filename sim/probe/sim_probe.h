// One simulated probe: its USB presence, its firmware version and modes, and the execution of the
// command blocks the host sends, against the board wired to it.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/vortin_driver.h"
#include "sim/board/board.h"
#include "sim/probe/probe_firmware.h"
#include "sim/probe/probe_options.h"
#include "sim/probe/trace_buffer.h"

namespace sim {

// A fault the simulator injects into one command.
struct InjectedFault {
  enum Kind {
    kNone,
    kUsbError,             // the send fails
    kUsbHang,              // the send blocks for its time-out, then fails
    kStatusWord,           // the command's status word is replaced
    kVoltageUnmeasurable,  // the voltage words read 0
    kTraceCountOver,       // the byte count reads one more than the buffer can hold
    kVoltage,              // the voltage reads volts
    kClockLimit,           // the target answers only up to clockLimitKhz
  } kind = kNone;
  std::uint16_t status = 0;
  double volts = 0;
  std::uint32_t clockLimitKhz = 0;
};

class SimProbe {
 public:
  explicit SimProbe(const ProbeOptions &options);

  // As configured, and never changed afterwards: read without the lock. The firmware in it is the one
  // the probe started with; Firmware() is the one it has now.
  const ProbeOptions &Options() const { return options_; }
  ProbeFirmware Firmware() const;

  // Installs the newest firmware unless the probe has a newer one, then restarts as a probe does after
  // an upgrade: it leaves the bus and comes back, so handles from before are dead. An upgrade needs
  // the probe to itself: refused while it is unplugged, busy, or open for a host.
  enum class UpgradeResult { kDone, kUnplugged, kInUse };
  UpgradeResult Upgrade(const ProbeFirmware &newest, ProbeFirmware &installed);

  // Wiring and USB presence. Unplugging invalidates every open handle.
  void AttachBoard(std::shared_ptr<Board> board);
  std::shared_ptr<Board> AttachedBoard() const;
  bool Plugged() const;
  void SetPlugged(bool plugged);
  // Counts each unplug; an open handle belongs to one plug-in.
  std::uint64_t Plugging() const;

  // Opening for a host: false when unplugged, busy, or held exclusively by another handle.
  bool Open(bool exclusive);
  void Close(bool exclusive);

  // The device-information record: a description at byte 0, the serial at its offset.
  void FillDeviceInfo(std::uint8_t record[vortin::kDeviceInfoSize]) const;

  // Bytes that appear in the capture as if the target had sent them.
  void InjectTraceBytes(std::initializer_list<std::uint8_t> bytes);

  // Executes one block. Returns the driver result: 1, or 0 for a failed transfer.
  int Execute(const void *rawBlock, int timeoutMs, const InjectedFault &fault);

  // How long one command takes on the wire and on USB, in nanoseconds (none by default).
  void SetTiming(std::function<std::uint64_t(const vortin::CommandBlock &, std::uint16_t swdDivider,
                                             std::uint16_t jtagDivider, bool jtag)>
                     cost);
  void SetStrict(bool strict);

  // Queries.
  std::uint64_t Violations() const;
  std::map<std::string, std::uint64_t> Counters() const;
  std::vector<std::string> LastCommands(std::size_t n) const;
  std::uint16_t Mode() const;

 private:
  struct Answer;
  void Run(const vortin::CommandBlock &block, std::uint8_t *data, std::uint32_t length, Board *board);
  void Record(const std::string &line);
  // USB power lost and back, with the lock held.
  void PowerOff();
  void PowerOn();
  void Violation(const std::string &why);

  const ProbeOptions options_;
  mutable std::mutex mutex_;  // one command at a time; also guards the state below
  ProbeFirmware firmware_;
  std::shared_ptr<Board> board_;
  bool plugged_;
  std::uint64_t plugging_ = 0;
  int openHandles_ = 0;
  bool exclusive_ = false;
  std::uint16_t mode_;
  bool jtag_ = false;
  std::uint16_t swdDivider_ = 1;
  std::uint16_t jtagDivider_ = 32;
  std::uint16_t lastStatus_ = 0x80;
  std::uint32_t lastFaultAddress_ = 0;
  TraceBuffer trace_;
  bool strict_ = false;
  std::function<std::uint64_t(const vortin::CommandBlock &, std::uint16_t, std::uint16_t, bool)> cost_;
  std::uint64_t violations_ = 0;
  std::map<std::string, std::uint64_t> counters_;
  std::deque<std::string> lastCommands_;
  InjectedFault fault_;  // of the command being executed
};

}  // namespace sim
