/*
 * Plays a debug probe in software and answers its command blocks by acting on the attached board.
 * Execute is the way in: it records the block, checks it against the command table, the firmware
 * and the mode, lets Run do the work, and then sleeps for the configured cost. Plugging,
 * upgrading, opening and attaching change the same state under one mutex, while PowerOff, PowerOn,
 * Record, Violation and Run expect their caller to hold it. Memory commands leave their result in
 * lastStatus_, to be fetched by a later status command.
 */
#include "sim/probe/sim_probe.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>

#include "common/little_endian.h"
#include "common/vortin_commands.h"
#include "sim/control/timing_profile.h"
#include "sim/probe/command_table.h"

namespace sim {

namespace {

// The status word the probe answers when a command is not valid now (mode or firmware).
constexpr std::uint16_t kStatusInvalidCommand = 0x0F;
// Violation notes pass through Record too, so they share these 64 lines with the commands.
constexpr std::size_t kLastCommandsKept = 64;

}  // namespace

// The firmware is copied out of the options because Upgrade can raise it; options_ keeps the
// configured version.
SimProbe::SimProbe(const ProbeOptions &options)
    : options_(options),
      firmware_{options.V, options.J, options.S},
      plugged_(options.plugged),
      mode_(options.powerUpMode) {}

ProbeFirmware SimProbe::Firmware() const {
  std::lock_guard lock(mutex_);
  return firmware_;
}

// installed is filled before the refusals, so the caller learns the current version whatever the
// result.
SimProbe::UpgradeResult SimProbe::Upgrade(const ProbeFirmware &newest, ProbeFirmware &installed) {
  std::lock_guard lock(mutex_);
  installed = firmware_;
  if (!plugged_) return UpgradeResult::kUnplugged;
  if (options_.busy || openHandles_ > 0) return UpgradeResult::kInUse;
  // An upgrade does not lower the version: a probe at V2J45S0 stays there when the newest is
  // V2J40S7.
  firmware_ = std::max(firmware_, newest);
  installed = firmware_;
  // A restart as after a real update: the mode, dividers and last status return to their power-up
  // values, and the plugging count moves on. No handle is lost, because a probe with open handles
  // was refused above.
  PowerOff();
  PowerOn();
  return UpgradeResult::kDone;
}

void SimProbe::AttachBoard(std::shared_ptr<Board> board) {
  std::lock_guard lock(mutex_);
  // The old board was given a pointer to trace_ when its trace began, so it has to stop before
  // this probe lets go of it. A null board detaches.
  if (board_) board_->StopTrace();
  board_ = std::move(board);
}

std::shared_ptr<Board> SimProbe::AttachedBoard() const {
  std::lock_guard lock(mutex_);
  return board_;
}

bool SimProbe::Plugged() const {
  std::lock_guard lock(mutex_);
  return plugged_;
}

// The count rises at each power-off. A holder that remembers the value can thus notice a replug or
// an upgrade that happened between two looks at Plugged, both of which returned true.
std::uint64_t SimProbe::Plugging() const {
  std::lock_guard lock(mutex_);
  return plugging_;
}

void SimProbe::SetPlugged(bool plugged) {
  std::lock_guard lock(mutex_);
  // Setting the state the probe already has does nothing; otherwise a repeated plug command would
  // reset the mode and clocks under an open handle.
  if (plugged == plugged_) return;
  if (plugged) {
    PowerOn();
  } else {
    PowerOff();
  }
}

void SimProbe::PowerOff() {
  // Handles die, the link to the target is gone, the capture ends.
  plugged_ = false;
  ++plugging_;
  openHandles_ = 0;
  exclusive_ = false;
  trace_.Stop();
  if (board_) {
    board_->StopTrace();
    board_->ExitDebug();
  }
}

// Brings back the power-up state. jtag_ is not reset here; kEnterDebug sets it before the link is
// used again.
void SimProbe::PowerOn() {
  plugged_ = true;
  mode_ = options_.powerUpMode;
  swdDivider_ = kDefaultSwdDivider;
  jtagDivider_ = kDefaultJtagDivider;
  lastStatus_ = vortin::kStatusOk;
  lastFaultAddress_ = 0;
}

bool SimProbe::Open(bool exclusive) {
  std::lock_guard lock(mutex_);
  // An exclusive handle tolerates no other: it is refused while any handle is open, and once
  // granted it blocks all further opens, shared ones included.
  if (!plugged_ || options_.busy || exclusive_ || (exclusive && openHandles_ > 0)) return false;
  ++openHandles_;
  exclusive_ = exclusive;
  return true;
}

void SimProbe::Close(bool exclusive) {
  std::lock_guard lock(mutex_);
  // The count may already be 0 when a handle from before an unplug is closed, since PowerOff
  // zeroes it; the test keeps it from going below.
  if (openHandles_ > 0) --openHandles_;
  if (exclusive) exclusive_ = false;
}

void SimProbe::FillDeviceInfo(std::uint8_t record[vortin::kDeviceInfoSize]) const {
  std::memset(record, 0, vortin::kDeviceInfoSize);
  // The name is bounded by kSerialOffset, so a long one is cut short and cannot run into the
  // serial number that follows. snprintf ends both strings with a zero.
  std::snprintf(reinterpret_cast<char *>(record), vortin::kSerialOffset, "Simulated Vortin probe %s",
                options_.name.c_str());
  std::snprintf(reinterpret_cast<char *>(record) + vortin::kSerialOffset, vortin::kSerialMaxBytes, "%s",
                options_.serial.c_str());
}

void SimProbe::InjectTraceBytes(std::initializer_list<std::uint8_t> bytes) {
  trace_.TraceBytes(bytes.begin(), bytes.size());
}

// Execute calls cost with the block, the SWD divider, the JTAG divider and the wire flag, while it
// holds mutex_. An empty function switches the delays off.
void SimProbe::SetTiming(
    std::function<std::uint64_t(const vortin::CommandBlock &, std::uint16_t, std::uint16_t, bool)> cost) {
  std::lock_guard lock(mutex_);
  cost_ = std::move(cost);
}

// Strictness concerns malformed blocks alone; commands wrong for the mode or the firmware are
// answered the same way in both settings.
void SimProbe::SetStrict(bool strict) {
  std::lock_guard lock(mutex_);
  strict_ = strict;
}

std::uint64_t SimProbe::Violations() const {
  std::lock_guard lock(mutex_);
  return violations_;
}

std::map<std::string, std::uint64_t> SimProbe::Counters() const {
  std::lock_guard lock(mutex_);
  return counters_;
}

std::vector<std::string> SimProbe::LastCommands(std::size_t n) const {
  std::lock_guard lock(mutex_);
  // Asking for more lines than are kept returns them all, oldest first.
  const std::size_t from = lastCommands_.size() > n ? lastCommands_.size() - n : 0;
  return {lastCommands_.begin() + static_cast<std::ptrdiff_t>(from), lastCommands_.end()};
}

std::uint16_t SimProbe::Mode() const {
  std::lock_guard lock(mutex_);
  return mode_;
}

void SimProbe::Record(const std::string &line) {
  lastCommands_.push_back(line);
  if (lastCommands_.size() > kLastCommandsKept) lastCommands_.pop_front();
}

void SimProbe::Violation(const std::string &why) {
  ++violations_;
  Record("  violation: " + why);
}

// Returns 1 when the USB transfer went through and 0 when it failed. A command the target or the
// probe refused still returns 1; the refusal is in the status.
int SimProbe::Execute(const void *rawBlock, int timeoutMs, const InjectedFault &fault) {
  std::unique_lock lock(mutex_);
  const vortin::CommandBlock block = vortin::BlockFromBytes(rawBlock);
  const Command command = Identify(block);
  const CommandInfo &info = InfoOf(command);
  // Counted and recorded before any check, so unplugged, failed and malformed commands show up in
  // the queries as well.
  ++counters_[info.name];
  Record(DescribeCommand(block));

  if (!plugged_) return 0;
  if (fault.kind == InjectedFault::kUsbHang) {
    // The lock is released for the wait, so that others can query or unplug the probe while this
    // call hangs. The clamp turns a negative timeout into no wait and limits a long one to 60
    // seconds.
    lock.unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(std::clamp(timeoutMs, 0, 60'000)));
    return 0;
  }
  if (fault.kind == InjectedFault::kUsbError) return 0;

  auto *data = static_cast<std::uint8_t *>(block.Data());
  // Without a buffer the length counts as 0, so the memset below and the length tests in Run skip
  // their writes.
  std::uint32_t length = data ? block.DataLength() : 0;
  // The host's buffer is cleared before a read, so bytes a command does not fill come back as zero
  // and not as the host's old data.
  if (block.Direction() != vortin::kDirToProbe && length) std::memset(data, 0, length);

  if (const std::string why = MalformedReason(block); !why.empty()) {
    // Strict: refused loudly, as a failed transfer. Otherwise the probe does what it can with it.
    Violation(why);
    if (strict_) return 0;
    // A block that cannot be carried out at all still counts as a completed transfer, with nothing
    // done.
    if (command == Command::kUnknown || (block.DataLength() && !data)) return 1;
  }
  const bool beyondFirmware = firmware_.V < info.minV || firmware_.J < info.minJ;
  // Bit n of modes allows mode n: mode 2 tests the value 4. The min keeps the shift below the
  // width of unsigned for any configured mode, and modes 0 skips the test.
  const bool wrongMode = info.modes && !(info.modes & (1u << std::min<unsigned>(mode_, 31)));
  if (beyondFirmware || wrongMode) {
    // Answered as the probe answers a command it does not know.
    Violation(beyondFirmware ? std::string(info.name) + " beyond the probe's firmware"
                             : std::string(info.name) + " invalid in probe mode " + std::to_string(mode_));
    // The transfer succeeds and the status word carries the refusal; commands without a status
    // word return the zeros set above.
    if (info.statusWord && length >= 2) StoreLe16(data, kStatusInvalidCommand);
    return 1;
  }

  // Run reads the fault from this member, so it is set just for the length of the call and cleared
  // afterwards; otherwise it would leak into the next command.
  fault_ = fault;
  std::shared_ptr<Board> board = board_;
  Run(block, data, length, board.get());
  // Replaced after Run, so the command has taken effect on the board and just the answer is
  // altered.
  if (fault.kind == InjectedFault::kStatusWord && info.statusWord && length >= 2) StoreLe16(data, fault.status);
  fault_ = {};

  if (cost_) {
    // Computed after Run and under the lock, so an enter-debug command is priced for the wire it
    // has just selected. The sleep follows the unlock, which keeps the delay from blocking status
    // queries and other callers.
    const std::uint64_t ns = cost_(block, swdDivider_, jtagDivider_, jtag_);
    lock.unlock();
    if (ns) std::this_thread::sleep_for(std::chrono::nanoseconds(ns));
  }
  return 1;
}

namespace {

// The same silence from a target has two codes, one for each wire, hence the jtag argument. The
// return after the switch covers a value outside the listed results.
std::uint16_t StatusOf(DebugResult r, bool jtag) {
  switch (r) {
    case DebugResult::kOk: return vortin::kStatusOk;
    case DebugResult::kFault: return vortin::kStatusApFault11;
    case DebugResult::kNoAnswer: return jtag ? vortin::kStatusNoDevice : vortin::kStatusNoIdcode;
    case DebugResult::kUnknownChain: return vortin::kStatusUnknownJtagChain;
    case DebugResult::kBadAp: return vortin::kStatusBadApIndex;
    case DebugResult::kNotHalted: return 0x0E;
    case DebugResult::kRegisterMismatch: return vortin::kStatusCoreRegisterVerify;
  }
  return kStatusInvalidCommand;
}

}  // namespace

// Carries out a block that Execute has checked, with mutex_ held. A null board means nothing is
// attached, and commands that need a target then answer as if it had not replied.
void SimProbe::Run(const vortin::CommandBlock &b, std::uint8_t *data, std::uint32_t length, Board *board) {
  const Command command = Identify(b);
  const auto status = [&](std::uint16_t word) {
    if (length >= 2) StoreLe16(data, word);
  };
  const auto result = [&](DebugResult r) { status(StatusOf(r, jtag_)); };
  const DebugResult noBoard = DebugResult::kNoAnswer;

  switch (command) {
    case Command::kReadVersion:
      if (length >= 6) {
        // Packs 4 bits of V, 6 of J and 6 of S into two bytes, high part first: V2J37S7 becomes
        // 0x29 0x47, with J split across the two.
        data[0] = static_cast<std::uint8_t>((firmware_.V & 0x0F) << 4 | (firmware_.J & 0x3F) >> 2);
        data[1] = static_cast<std::uint8_t>((firmware_.J & 3) << 6 | (firmware_.S & 0x3F));
        StoreLe16(data + 2, options_.vendorId);
        StoreLe16(data + 4, options_.productId);
      }
      return;
    case Command::kLeaveMode0:
    case Command::kLeaveMode3: {
      const std::uint16_t from = command == Command::kLeaveMode0 ? 0 : 3;
      // Leaving is valid just from the mode the command names and leads to mode 1. From any other
      // mode it is noted as a violation and the mode stays.
      if (mode_ == from) {
        mode_ = 1;
      } else {
        Violation(std::string(InfoOf(command).name) + " sent in mode " + std::to_string(mode_));
      }
      return;
    }
    case Command::kGetMode:
      if (length >= 2) {
        data[0] = static_cast<std::uint8_t>(mode_);
        data[1] = 0;
      }
      return;
    case Command::kEnterDebug: {
      const std::uint8_t wire = b.Command(2);
      if (wire != vortin::kEnterSwd && wire != vortin::kEnterJtag) {
        status(kStatusInvalidCommand);
        return;
      }
      // Kept even when the entry fails, because the status code below and the cost of this command
      // depend on the wire that was tried.
      jtag_ = wire == vortin::kEnterJtag;
      const std::uint32_t khz = jtag_ ? JtagClockKhz(jtagDivider_) : SwdClockKhz(swdDivider_);
      DebugResult r = board ? board->EnterDebug(jtag_, khz) : noBoard;
      // The limit is compared with the frequency, not the divider. With a limit of 1000 kHz the
      // default SWD divider 1 (1800 kHz) gets no answer, while divider 3 (900 kHz) connects.
      if (fault_.kind == InjectedFault::kClockLimit && khz > fault_.clockLimitKhz) r = DebugResult::kNoAnswer;
      // A failed entry leaves the mode alone, so commands that need debug mode go on being refused
      // by Execute.
      if (r == DebugResult::kOk) mode_ = 2;
      result(r);
      return;
    }
    case Command::kExitDebug:
      mode_ = 1;
      if (board) board->ExitDebug();
      return;
    case Command::kCloseAccessPort:
      result(board ? board->CloseAccessPort(b.Command(2)) : noBoard);
      return;
    case Command::kReadDebugRegister: {
      std::uint32_t failedAt = 0;
      const DebugResult r =
          board ? board->ReadMemory(b.Command(6), b.Command32(2), 4, data + 4, 4, failedAt) : noBoard;
      // The value follows the status word at offset 4 and is cleared on failure, so a partly read
      // word does not reach the host.
      if (r != DebugResult::kOk) std::memset(data + 4, 0, 4);
      result(r);
      return;
    }
    case Command::kWriteDebugRegister: {
      std::uint8_t value[4];
      StoreLe32(value, b.Command32(6));
      std::uint32_t failedAt = 0;
      result(board ? board->WriteMemory(b.Command(10), b.Command32(2), 4, value, 4, failedAt) : noBoard);
      return;
    }
    case Command::kReadCoreRegister: {
      std::uint32_t value = 0;
      const DebugResult r = board ? board->ReadCoreRegister(b.Command(3), b.Command(2), value) : noBoard;
      StoreLe32(data + 4, r == DebugResult::kOk ? value : 0);
      result(r);
      return;
    }
    case Command::kWriteCoreRegister:
      result(board ? board->WriteCoreRegister(b.Command(7), b.Command(2), b.Command32(3)) : noBoard);
      return;
    case Command::kReadAllCoreRegisters: {
      std::uint32_t words[21] = {};
      const DebugResult r = board ? board->ReadAllCoreRegisters(b.Command(2), words) : noBoard;
      // On failure the words stay zero from Execute's memset. On success they fill bytes 4 to 87.
      if (r == DebugResult::kOk)
        for (int i = 0; i < 21; ++i) StoreLe32(data + 4 + 4 * i, words[i]);
      result(r);
      return;
    }
    case Command::kReadDapRegister: {
      // An access port that is not there reads IDR 0 with an OK status, so that counting stops there.
      const int ap = b.Command16(2);
      const std::uint32_t idr = board ? board->AccessPortIdr(ap) : 0;
      std::uint32_t value = 0;
      switch (b.Command16(4)) {
        case 0xFC: value = idr; break;
        case 0xF8: value = idr ? 0xE00FF003u : 0; break;
        case 0x00: value = idr ? 0x23000052u : 0; break;
        default: break;
      }
      StoreLe32(data + 4, value);
      status(vortin::kStatusOk);
      return;
    }
    case Command::kLastTransferStatus:
      // Memory commands fill their data phase with data and have no room for a status, so the host
      // asks for it here. Reading does not clear it; the next memory command or a power-up
      // replaces it.
      status(lastStatus_);
      return;
    case Command::kLastTransferStatusLong:
      status(lastStatus_);
      if (length >= 8) StoreLe32(data + 4, lastFaultAddress_);
      return;
    case Command::kReadMemory32:
    case Command::kWriteMemory32:
    case Command::kReadMemory8:
    case Command::kWriteMemory8: {
      const bool write = command == Command::kWriteMemory32 || command == Command::kWriteMemory8;
      const unsigned width = command == Command::kReadMemory32 || command == Command::kWriteMemory32 ? 4 : 1;
      const std::uint32_t address = b.Command32(2);
      // The count in the block is limited to the buffer's length, so a block that asks for more
      // than it brings does not run past the end.
      const std::uint32_t count = std::min<std::uint32_t>(b.Command16(6), length);
      const int ap = b.Command(8);
      // Uses board without a test, so it may be called just inside the if (board) below.
      const auto burst = [&](std::uint32_t at, std::uint8_t *bytes, std::uint32_t n, std::uint32_t &failedAt) {
        return write ? board->WriteMemory(ap, at, width, bytes, n, failedAt)
                     : board->ReadMemory(ap, at, width, bytes, n, failedAt);
      };
      std::uint32_t failedAt = 0;
      DebugResult r = noBoard;
      if (board) {
        // The access port's address counter wraps inside its 1 KB block.
        const std::uint32_t blockEnd = (address & ~0x3FFu) + 0x400u;
        // At 0x200003F0 with 32 bytes the block ends at 0x20000400, so 16 bytes go first and the
        // other 16 start again at 0x20000000. In the topmost block blockEnd wraps to 0, and the
        // unsigned subtraction still gives the right distance. Byte-wide accesses are not split.
        const std::uint32_t first = width == 4 && blockEnd - address < count ? blockEnd - address : count;
        r = burst(address, data, first, failedAt);
        // Skipped when the first part failed, so that failedAt keeps the address of the first
        // failure.
        if (r == DebugResult::kOk && first < count) r = burst(address & ~0x3FFu, data + first, count - first, failedAt);
      }
      lastStatus_ = StatusOf(r, jtag_);
      lastFaultAddress_ = r == DebugResult::kFault ? failedAt : 0;
      return;
    }
    case Command::kReadTargetVoltage: {
      // An injected voltage wins over the board's own, and without a board the reading is 0 V.
      const double volts = fault_.kind == InjectedFault::kVoltage ? fault_.volts : board ? board->Voltage() : 0.0;
      const bool measurable = fault_.kind != InjectedFault::kVoltageUnmeasurable;
      if (length >= 8) {
        StoreLe32(data, measurable ? 1200u : 0u);
        // The second word is the voltage times 500, so 3.30 V is sent as 1650 beside the fixed
        // 1200. An unmeasurable voltage is a pair of zeros.
        StoreLe32(data + 4, measurable ? static_cast<std::uint32_t>(std::lround(volts * 500.0)) : 0u);
      }
      return;
    }
    case Command::kDriveNrst:
      if (board) {
        switch (b.Command(2)) {
          case vortin::kNrstLow: board->DriveNrst(true); break;
          case vortin::kNrstHigh: board->DriveNrst(false); break;
          case vortin::kNrstPulse: board->PulseNrst(); break;
          default: status(kStatusInvalidCommand); return;
        }
      }
      status(vortin::kStatusOk);
      return;
    case Command::kSetSwdClock:
      // The divider counts at once for the cost of commands, but the board learns the new
      // frequency at the next kEnterDebug. The JTAG divider below works the same way.
      swdDivider_ = b.Command16(2);
      status(vortin::kStatusOk);
      return;
    case Command::kSetJtagClock:
      jtagDivider_ = b.Command16(2);
      status(vortin::kStatusOk);
      return;
    case Command::kStartTrace:
      // The buffer starts before the board is given its address, so it is ready for the first
      // byte. Stopping goes the other way round: the board falls silent before the buffer closes.
      trace_.Start(b.Command16(2));
      if (board) board->StartTrace(&trace_, b.Command32(4));
      status(vortin::kStatusOk);
      return;
    case Command::kStopTrace:
      if (board) board->StopTrace();
      trace_.Stop();
      status(vortin::kStatusOk);
      return;
    case Command::kTraceBytesAvailable: {
      std::size_t count = trace_.Available();
      // The injected fault reports one byte more than the buffer can hold, a count that cannot
      // occur otherwise, to test how a host copes with it. The result is limited to 16 bits
      // because that is the width of the reply.
      if (fault_.kind == InjectedFault::kTraceCountOver) count = trace_.Capacity() + 1;
      if (length >= 2) StoreLe16(data, static_cast<std::uint16_t>(std::min<std::size_t>(count, 0xFFFF)));
      return;
    }
    case Command::kReadTraceData:
      // Any part of the buffer that the read leaves unwritten stays zero from Execute's memset.
      trace_.Read(data, length);
      return;
    case Command::kUnknown:
      return;
  }
}

}  // namespace sim
