// Run control through DHCSR, resets with vector catch, the NRST line, breakpoints and the target
// voltage.
#include <chrono>
#include <thread>

#include "common/hw_constants.h"
#include "common/little_endian.h"
#include "common/status_code.h"
#include "common/vortin_commands.h"
#include "probe/dbg_dev.h"
#include "probe/probe_capabilities.h"
#include "probe/probe_commands.h"

namespace {

// DHCSR ignores a write whose upper half lacks the key, and C_HALT has no effect unless C_DEBUGEN
// is set, so the three go out together.
constexpr std::uint32_t kHaltRequest = HW_DHCSR_KEY | HW_DHCSR_C_HALT | HW_DHCSR_C_DEBUGEN;
constexpr int kResetSeconds = 2;
constexpr std::uint32_t kThumbBit = 0x01000000u;
// The number by which the debug hardware selects xPSR among the core registers.
constexpr int kXpsr = 16;

// Time limits compare whole seconds of a clock that never jumps.
long long WholeSeconds() {
  // Cutting to whole seconds lets a limit end early by up to a second: a start at 10.9 counts as
  // 10, so at 12.0 a limit of 2 is reached after 1.1 seconds.
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void PollPause() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

// A DHCSR write that keeps the debug key whatever the status half of the read value held.
std::uint32_t DhcsrWrite(std::uint32_t readValue, std::uint32_t bits) {
  // The key shares the upper half with the status flags, so these must be masked off first: a read
  // of 0x00030003 with C_MASKINTS added is written as 0xA05F000B.
  return (readValue & 0x0000FFFFu) | HW_DHCSR_KEY | bits;
}

}  // namespace

// The first matching flag wins, so a core that is halted but also shows a reset is reported as in
// reset. S_RESET_ST is sticky and clears when read, so a second call tells a past reset from one
// that still lasts.
int DbgDev::GetCoreState(int *state, std::uint8_t ap) {
  if (!state) return status::kBadParameter;
  std::uint32_t dhcsr = 0;
  const int rc = ReadDebugRegister(HW_DHCSR, &dhcsr, ap);
  if (rc != status::kOk) return rc;
  if (dhcsr & HW_DHCSR_S_RESET_ST) *state = kCoreInReset;
  else if (dhcsr & HW_DHCSR_S_HALT) *state = kCoreHalted;
  else if (dhcsr & HW_DHCSR_S_LOCKUP) *state = kCoreLockedUp;
  else if (dhcsr & HW_DHCSR_S_SLEEP) *state = kCoreSleeping;
  else *state = kCoreRunning;
  return status::kOk;
}

// With retry equal to 1 the halt request is repeated until the core halts, a command fails or the
// time limit is reached; any other value gives a single attempt.
int DbgDev::HaltCore(int retry, std::uint8_t ap) {
  const long long start = WholeSeconds();
  int state = kCoreRunning;
  int rc;
  for (;;) {
    rc = WriteDebugRegister(HW_DHCSR, kHaltRequest, ap);
    if (rc == status::kOk) rc = GetCoreState(&state, ap);
    if (rc != status::kOk || state == kCoreHalted || retry != 1 || WholeSeconds() - start >= kResetSeconds) break;
    PollPause();
  }
  if (rc != status::kOk || state == kCoreHalted) return rc;
  if (state == kCoreInReset) {
    // The earlier read may have seen just the sticky trace of a finished reset and has cleared it.
    // If the flag is back now, the core really is being held.
    if (const int again = GetCoreState(&state, ap); again != status::kOk) return again;
    if (state == kCoreInReset) {
      log_.Trace("Target is held under reset");
      return status::kHeldInReset;
    }
    if (state == kCoreHalted) return status::kOk;
    log_.Trace("Target not HALTED after halt sequence + reset (status=%d)", state);
    return status::kHaltFailed;
  }
  log_.Trace("Target is neither HALTED nor under RESET after init sequence (status=%d)", state);
  return status::kHaltFailed;
}

int DbgDev::RunCore(int maskInterrupts, std::uint8_t ap) {
  // The register is written whole, without C_HALT, and that is what lets the core go. Any
  // maskInterrupts value other than 1 leaves interrupts enabled.
  const std::uint32_t mask = maskInterrupts == 1 ? HW_DHCSR_C_MASKINTS : 0;
  return WriteDebugRegister(HW_DHCSR, HW_DHCSR_KEY | mask | HW_DHCSR_C_DEBUGEN, ap);
}

int DbgDev::StepCore(int maskInterrupts, std::uint8_t ap) {
  std::uint32_t dhcsr = 0;
  int rc = ReadDebugRegister(HW_DHCSR, &dhcsr, ap);
  // Interrupts are masked first in a write of their own, which keeps the other control bits as
  // they were read.
  if (rc == status::kOk) rc = WriteDebugRegister(HW_DHCSR, DhcsrWrite(dhcsr, HW_DHCSR_C_MASKINTS), ap);
  if (rc != status::kOk) return rc;
  const std::uint32_t mask = maskInterrupts == 1 ? HW_DHCSR_C_MASKINTS : 0;
  // C_STEP with C_HALT clear lets the core execute one instruction and halt again.
  rc = WriteDebugRegister(HW_DHCSR, HW_DHCSR_KEY | mask | HW_DHCSR_C_STEP | HW_DHCSR_C_DEBUGEN, ap);
  if (rc == status::kOk) rc = ReadDebugRegister(HW_DHCSR, &dhcsr, ap);
  if (rc != status::kOk) return rc;
  // C_DEBUGEN was just written, so finding it and the three status flags all clear means that the
  // step request did not take.
  if ((dhcsr & (HW_DHCSR_S_RETIRE_ST | HW_DHCSR_S_HALT | HW_DHCSR_S_REGRDY | HW_DHCSR_C_DEBUGEN)) == 0)
    return status::kUnexpectedStatus;
  // S_RETIRE_ST clears on read; a probe that keeps it set must not hang the step.
  const long long start = WholeSeconds();
  // Running into the time limit is not an error here; the step goes on to its clean-up with the
  // last value read.
  while ((dhcsr & HW_DHCSR_S_RETIRE_ST) && WholeSeconds() - start < kResetSeconds) {
    if ((rc = ReadDebugRegister(HW_DHCSR, &dhcsr, ap)) != status::kOk) return rc;
  }
  // A fresh read gives the final write the control bits as they stand after the step, so C_HALT is
  // carried over while C_STEP and C_MASKINTS are dropped.
  if ((rc = ReadDebugRegister(HW_DHCSR, &dhcsr, ap)) != status::kOk) return rc;
  return WriteDebugRegister(HW_DHCSR, DhcsrWrite(dhcsr & ~(HW_DHCSR_C_STEP | HW_DHCSR_C_MASKINTS), 0), ap);
}

// The state is read before the time is checked, so even a limit of 0 gets one look. A failed read
// ends the wait at once with its own code.
int DbgDev::WaitForReset(double seconds, std::uint8_t ap) {
  const long long start = WholeSeconds();
  for (;;) {
    int state = kCoreRunning;
    if (const int rc = GetCoreState(&state, ap); rc != status::kOk) return rc;
    if (state == kCoreInReset) return status::kOk;
    if (static_cast<double>(WholeSeconds() - start) >= seconds) break;
    PollPause();
  }
  log_.Trace("System reset has not raised up after %d seconds", static_cast<int>(seconds));
  return status::kResetFailed;
}

// Arms the reset vector catch, gets the core into reset by pin or by request, releases NRST and
// waits for the core to halt at its first instruction. It then prepares xPSR and disarms the
// catch.
int DbgDev::ResetWithVectorCatch(int hardware, int coreOnly, std::uint8_t ap) {
  log_.Trace("Activating vector catch system");
  const int demcrRc = WriteDebugRegister(HW_DEMCR, HW_DEMCR_VC_CORERESET, ap);
  int code = demcrRc;

  // With NRST held low the core should already report reset; otherwise request one.
  const bool heldByPin = hardware == 1 && WaitForReset(2.0, ap) == status::kOk && WaitForReset(2.0, ap) == status::kOk;
  // The pin counts as holding only after two successful waits, since the first one may merely have
  // read and cleared the flag of an older reset.
  if (!heldByPin) {
    log_.Trace("Sys reset req");
    if (demcrRc == status::kOk) {
      // AIRCR also needs its key in the upper half. VECTRESET resets the core alone, SYSRESETREQ
      // the system around it as well.
      const std::uint32_t request = HW_AIRCR_VECTKEY | (coreOnly != 0 ? HW_AIRCR_VECTRESET : HW_AIRCR_SYSRESETREQ);
      WriteDebugRegister(HW_AIRCR, request, ap);
      std::uint32_t aircr = 0;
      ReadDebugRegister(HW_AIRCR, &aircr, ap);
      code = WaitForReset(2.0, ap);
    }
  }
  // NRST goes high only now, after the catch is armed and the reset was looked for, so the core
  // cannot run past its first instruction unseen. An earlier error keeps precedence over this one.
  if (!IsV1Probe() && hardware == 1) {
    const int rc = TargetHardReset(vortin::kNrstHigh);
    if (code == status::kOk) code = rc;
  }

  if (code == status::kOk) {
    const long long start = WholeSeconds();
    for (bool done = false; !done;) {
      int state = kCoreRunning;
      if (const int rc = GetCoreState(&state, ap); rc != status::kOk) return rc;
      switch (state) {
        case kCoreInReset:
          if (WholeSeconds() - start >= kResetSeconds) {
            log_.Trace("Target reset still active after %d seconds", kResetSeconds);
            // Recorded rather than returned, so that the xPSR write and the disarming below still
            // take place.
            code = status::kHeldInReset;
            done = true;
          } else {
            PollPause();
          }
          break;
        case kCoreHalted:
          done = true;
          break;
        case kCoreLockedUp:
          log_.Trace("Device is lockup; workaround: set Halt bit again");
          if (const int rc = WriteDebugRegister(HW_DHCSR, kHaltRequest, ap); rc != status::kOk) return rc;
          if (const int rc = GetCoreState(&state, ap); rc != status::kOk) return rc;
          // GetCoreState has overwritten state, so this tests the core after the new halt request,
          // not the lockup that led here.
          if (state != kCoreHalted) {
            log_.Trace("Workaround KO: device still not Halted");
            return status::kHaltFailed;
          }
          log_.Trace("Workaround OK: device is now Halted");
          done = true;
          break;
        default:
          log_.Trace("Target was reset but core is not halted");
          return status::kHaltFailed;
      }
    }
  }

  if (code != status::kOk && code != status::kHeldInReset) return code;
  // These cores execute Thumb code only, and running with the Thumb bit clear would fault. The
  // write also zeroes the condition flags and the exception number.
  const int xpsrRc = WriteCoreRegister(kXpsr, kThumbBit, ap);
  if (code == status::kOk) code = xpsrRc;
  const int offRc = WriteDebugRegister(HW_DEMCR, 0, ap);
  // The first error wins: a held reset is reported even if disarming fails too.
  return code != status::kOk ? code : offRc;
}

int DbgDev::TargetHardReset(int mode) {
  // Checked ahead of the mode, so old firmware gives kNotSupported even for an invalid mode.
  if (!probe_capabilities::CanMeasureAndDriveNrst(version_)) return status::kNotSupported;
  switch (mode) {
    case vortin::kNrstLow: log_.Trace("Driving NRST low"); break;
    case vortin::kNrstHigh: log_.Trace("Driving NRST high"); break;
    case vortin::kNrstPulse: log_.Trace("Hardware reset pulse"); break;
    default:
      log_.Trace("Unexpected parameter (%d) in TargetHardReset", mode);
      return status::kBadParameter;
  }
  std::uint8_t answer[2] = {};
  vortin::CommandBlock block = probe_commands::Make(
      {vortin::kCmdDebug, vortin::kDbgDriveNrst, static_cast<std::uint8_t>(mode)}, vortin::kDirFromProbe, answer,
      sizeof answer);
  return SendCommand(&block, answer);
}

int DbgDev::SetSoftwareBreakpoint(std::uint32_t address, std::uint16_t *savedOut, std::uint8_t ap) {
  if (!savedOut) return status::kBadParameter;
  std::uint8_t saved[2] = {};
  // Without the original half-word the breakpoint could never be taken out again.
  if (const int rc = ReadMemory(address, saved, 2, nullptr, ap); rc != status::kOk) return rc;
  *savedOut = LoadLe16(saved);
  const std::uint8_t bkpt[2] = {0xBE, 0xBE};
  return WriteMemory(address, bkpt, 2, nullptr, ap);
}

int DbgDev::ReadTargetVoltage(double *voltsOut) {
  if (!probe_capabilities::CanMeasureAndDriveNrst(version_)) return status::kNotSupported;
  std::uint8_t answer[8] = {};
  vortin::CommandBlock block =
      probe_commands::Make({vortin::kCmdTargetVoltage}, vortin::kDirFromProbe, answer, sizeof answer);
  const int rc = SendCommand(&block, nullptr);
  if (rc != status::kOk) return rc;
  const std::uint32_t w0 = LoadLe32(answer), w1 = LoadLe32(answer + 4);
  if (w0 != 0 && voltsOut) *voltsOut = 2.0 * w1 * 1.2 / w0;
  return rc;
}
