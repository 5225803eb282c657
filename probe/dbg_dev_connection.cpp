// The connection: the probe's modes, its clocks, attaching to the core and releasing it.
#include <chrono>
#include <thread>

#include "common/hw_constants.h"
#include "common/little_endian.h"
#include "common/status_code.h"
#include "common/vortin_commands.h"
#include "probe/clock_tables.h"
#include "probe/dbg_dev.h"
#include "probe/probe_capabilities.h"
#include "probe/probe_commands.h"

namespace {

constexpr std::uint16_t kModeIdle = 1;
constexpr std::uint16_t kModeDebug = 2;
constexpr std::uint16_t kModeOther = 3;
// Debug enabled with C_HALT, as old JTAG firmware needs before the first halt.
constexpr std::uint32_t kDhcsrHaltDebug = HW_DHCSR_KEY | HW_DHCSR_C_HALT | HW_DHCSR_C_DEBUGEN;

}  // namespace

int DbgDev::SendSimple(std::initializer_list<std::uint8_t> command) {
  vortin::CommandBlock block = probe_commands::Make(command, vortin::kDirFromProbe, nullptr, 0);
  return SendCommand(&block, nullptr);
}

// Refreshes probeMode_ as a side effect; a failed send leaves both it and *mode as they were.
int DbgDev::GetCurrentMode(std::uint16_t *mode) {
  std::uint8_t answer[2] = {0, 0};
  vortin::CommandBlock block = probe_commands::Make({vortin::kCmdGetMode}, vortin::kDirFromProbe, answer, 2);
  const int rc = SendCommand(&block, nullptr);
  if (rc != status::kOk) return rc;
  probeMode_ = answer[0];
  if (mode) *mode = probeMode_;
  return rc;
}

int DbgDev::SetClock(bool swd, int index) {
  if (!open_) return status::kNoUsbProbe;
  // Firmware that cannot set the clock is turned away before the index is stored, so SwdClockIndex
  // and JtagClockIndex keep their earlier values.
  if (swd ? !probe_capabilities::CanSetSwdClock(version_) : !probe_capabilities::CanSetJtagClock(version_)) {
    if (swd) {
      log_.Trace("The detected Vexa32 firmware version (V%d.J%d) does not support the SWCLK frequency selection. "
                 "Default frequency kept.",
                 version_.V, version_.J);
    } else {
      log_.Trace("The detected Vexa32 firmware version (V%d.J%d) does not support the JCLK frequency selection. "
                 "Default frequency kept.",
                 version_.V, version_.J);
    }
    return status::kNotSupported;
  }
  (swd ? swdClockIndex_ : jtagClockIndex_) = index;
  // The index is already stored here, so it survives a failed or skipped send and ConnectTarget
  // sends it again.
  std::uint16_t mode = 0;
  if (const int rc = GetCurrentMode(&mode); rc != status::kOk) return rc;
  if (mode != kModeIdle && mode != kModeDebug) return status::kOk;  // taken up by the next connection
  // The divider travels low byte first: SWD index 10 gives 798, or 0x031E, sent as 0x1E then 0x03.
  // An index outside the table is stored as given but sends the fallback divider.
  const std::uint16_t divider = swd ? SwdDivider(index) : JtagDivider(index);
  std::uint8_t answer[2] = {};
  vortin::CommandBlock block = probe_commands::Make(
      {vortin::kCmdDebug, swd ? vortin::kDbgSetSwdClock : vortin::kDbgSetJtagClock,
       static_cast<std::uint8_t>(divider), static_cast<std::uint8_t>(divider >> 8)},
      vortin::kDirFromProbe, answer, sizeof answer);
  return SendCommand(&block, answer);
}

int DbgDev::SetSwdFrequency(int index) { return SetClock(true, index); }
int DbgDev::SetJtagFrequency(int index) { return SetClock(false, index); }

// Brings the probe to idle or debug mode, sets the clock, pulls reset low if asked, enters debug
// and last runs or halts the core. The mode comes first because SetClock sends a divider only in
// idle or debug mode.
int DbgDev::ConnectTarget(int interface, int underReset, int hotPlug, std::uint8_t ap) {
  const bool swd = interface == kSwd;
  std::uint16_t mode = 0;
  if (const int rc = GetCurrentMode(&mode); rc != status::kOk) {
    debugMode_ = false;
    return rc;
  }
  if (mode != kModeDebug) debugMode_ = false;
  if (mode == kModeOther) {
    if (const int rc = SendSimple({vortin::kCmdLeaveMode3, vortin::kLeaveMode3}); rc != status::kOk) return rc;
    probeMode_ = kModeIdle;
  } else if (mode != kModeIdle && mode != kModeDebug) {
    // Leaving mode 0 is only offered from the modes below debug.
    if (probeMode_ >= kModeDebug) return status::kModeRefused;
    // Here mode is 0: modes 1 to 3 were handled above, and GetCurrentMode has just copied mode to
    // probeMode_, so 4 or more was refused.
    if (const int rc = SendSimple({vortin::kCmdLeaveMode0, vortin::kLeaveMode0}); rc != status::kOk) return rc;
    probeMode_ = kModeIdle;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

  const int clock = swd ? SetSwdFrequency(swdClockIndex_) : SetJtagFrequency(jtagClockIndex_);
  // Firmware with a fixed clock returns kNotSupported and still counts as ready, as it keeps its
  // default frequency.
  if (clock == status::kOk || clock == status::kNotSupported) {
    double volts = 0.0;
    const int voltage = ReadTargetVoltage(&volts);
    if (voltage == status::kOk) log_.Trace("Target voltage detected: %f", volts);
    if ((voltage == status::kOk || voltage == status::kNotSupported) && !IsV1Probe() && underReset == 1 &&
        hotPlug == 0) {
      // Reset goes low before debug entry, so the core is not executing while the probe attaches;
      // this method does not raise the line again itself.
      if (const int rc = TargetHardReset(vortin::kNrstLow); rc != status::kOk) {
        log_.Trace("Error activating hardware reset");
        return rc;
      }
    }
  }

  std::uint8_t answer[2] = {};
  vortin::CommandBlock block =
      probe_commands::Make({vortin::kCmdDebug, vortin::kDbgEnterDebug, swd ? vortin::kEnterSwd : vortin::kEnterJtag},
                           vortin::kDirFromProbe, answer, sizeof answer);
  if (const int rc = SendCommand(&block, answer); rc != status::kOk) {
    log_.Trace("Error (%d) while initializing Vortin in %s mode", rc, swd ? "SWD" : "JTAG");
    return rc;
  }
  // Set as soon as entry succeeds, so that if a later step fails, EndDebug still sees a session to
  // end.
  debugMode_ = true;

  if (!swd && (version_.V < 2 || version_.J < 15)) {
    if (const int rc = WriteDebugRegister(HW_DHCSR, kDhcsrHaltDebug, 0); rc != status::kOk) return rc;
  }
  if (hotPlug == 1) return RunCore(0, ap);  // debug enabled, the core keeps running
  return HaltCore(underReset == 1 ? 0 : 1, ap);
}

int DbgDev::EndDebug(std::uint8_t ap) {
  // Past this check, a probe that cannot close access ports has ap 0, so the register write in the
  // fallback below goes through port 0.
  if (ap != 0 && !probe_capabilities::CanCloseAccessPort(version_)) return status::kNotSupported;
  int rc = status::kOk;
  if (!open_) return rc;
  std::uint16_t mode = 0;
  // An unreadable mode, a mode other than debug or a cleared debugMode_ counts as nothing to end
  // and gives kOk.
  if (GetCurrentMode(&mode) != status::kOk || mode != kModeDebug || !debugMode_) return rc;
  if (probe_capabilities::CanCloseAccessPort(version_)) {
    std::uint8_t answer[2] = {};
    vortin::CommandBlock block =
        probe_commands::Make({vortin::kCmdDebug, vortin::kDbgCloseAccessPort, ap}, vortin::kDirFromProbe, answer, 2);
    block.SetCommandLength(0);
    // The result is dropped so that the exit command below is sent even when closing the port
    // fails.
    SendCommand(&block, answer);
  } else {
    WriteDebugRegister(HW_DHCSR, HW_DHCSR_KEY, ap);  // halt and debug released
  }
  rc = SendSimple({vortin::kCmdDebug, vortin::kDbgExitDebug});
  debugMode_ = false;
  return rc;
}

int DbgDev::ModifyWord(std::uint32_t address, std::uint32_t set, std::uint32_t clear, std::uint8_t ap) {
  std::uint8_t word[4];
  if (const int rc = ReadMemory(address, word, 4, nullptr, ap); rc != status::kOk) return rc;
  StoreLe32(word, (LoadLe32(word) & ~clear) | set);
  return WriteMemory(address, word, 4, nullptr, ap);
}

int DbgDev::CloseConnection(std::uint8_t ap) {
  if (open_ && debugMode_) {
    // Runs while debug is still active, since these accesses go through the debug link that
    // EndDebug gives up.
    for (const RegisterBits &bits : closeCleanup_) ModifyWord(bits.address, 0, bits.mask, 0);
  }
  EndDebug(ap);
  return CloseProbe();
}
