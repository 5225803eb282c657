// The connection as the settings ask for it: open the probe, set the clock, attach to the core,
// reset it by the reset mode, identify the device and prepare it for debugging.
#include "common/hw_constants.h"
#include "common/status_code.h"
#include "common/vortin_commands.h"
#include "probe/probe_capabilities.h"
#include "target/debug_setup.h"
#include "target/vortin_dbg.h"

namespace {

constexpr std::uint32_t kDualCoreId = 0x495;
constexpr std::uint32_t kSecondCorePort = 1;
// The dual-core device: its second core's debug access is an option bit; it runs once let boot.
constexpr std::uint32_t kFlashSecurity = HW_0X495_FLASH_SFR;
// Tested in the word at kFlashSecurity; when set, Connect refuses the second core.
constexpr std::uint32_t kSecondCoreDebugDisabled = 1u << 12;
constexpr std::uint32_t kPowerControl4 = HW_0X495_PWR_CR4;
constexpr std::uint32_t kSecondCoreBoot = HW_0X495_PWR_CR4_C2BOOT;

}  // namespace

int VortinDBG::ResetTarget(int mode, std::uint8_t ap) {
  switch (mode) {
    case kHardwareReset: {
      const bool swd = settings_.interface == kSwd;
      if (probe_capabilities::HardwareResetAllowed(probe_->Version(), swd)) {
        if (const int rc = probe_->TargetHardReset(vortin::kNrstLow); rc != status::kOk) return rc;
      }
      return probe_->ResetWithVectorCatch(1, 0, ap);
    }
    case kSoftwareReset:
      return probe_->ResetWithVectorCatch(0, 0, ap) == status::kOk ? status::kOk : status::kResetFailed;
    case kCoreReset:
      return probe_->ResetWithVectorCatch(0, 1, ap) == status::kOk ? status::kOk : status::kResetFailed;
    default: return status::kResetFailed;
  }
}

bool VortinDBG::ResetAndRun() {
  const std::uint8_t ap = settings_.access_port;
  const int rc = probe_->ResetWithVectorCatch(0, 0, ap);
  // The core is started even if the reset failed; the result tells of the reset alone.
  probe_->RunCore(0, ap);
  return rc == status::kOk;
}

bool VortinDBG::VectorReset() {
  ReadTargetWord(HW_AIRCR);
  // The core ignores a write to this register unless the key is in its upper half, so the key and
  // the reset bit must go out in one word.
  return WriteTargetWord(HW_AIRCR, HW_AIRCR_VECTKEY | HW_AIRCR_VECTRESET) == status::kOk;
}

// Attaches, resets unless hot-plugging, then identifies the device. A core held in reset is no
// failure yet, because the reset that follows replaces the code; with hot plug there is no reset,
// and the code goes back to the caller.
int VortinDBG::ConnectTarget(int interface, int underReset, int lowPower, int hotPlug, std::uint8_t ap) {
  int code = probe_->ConnectTarget(interface, underReset, hotPlug, ap);
  if ((code == status::kOk || code == status::kHeldInReset) && hotPlug == 0) {
    code = ResetTarget(settings_.reset_mode, ap);
  }
  if (code != status::kOk) return code;
  // The caller reads the identification result itself.
  if (IdentifyDevice() != status::kOk) return status::kOk;

  // Has to follow IdentifyDevice, since the list of registers is chosen by the device ID it
  // stores.
  for (const RegisterBits &bits : DebugSetupOf(device_.device_id, lowPower != 0)) {
    probe_->ModifyWord(bits.address, bits.mask, 0, 0);  // errors ignored
  }
  return code;
}

int VortinDBG::Connect(const std::filesystem::path &folder) {
  probe_->CloseProbe();
  const int opened = probe_->OpenProbe(folder, settings_.probe_index);
  if (opened != status::kOk && opened != status::kFirmwareNotLatest) return opened;

  const bool swd = settings_.interface == kSwd;
  const int clock = swd ? probe_->SetSwdFrequency(settings_.swd_clock_index)
                        : probe_->SetJtagFrequency(settings_.jtag_clock_index);
  if (clock != status::kOk && clock != status::kNotSupported) return clock;

  const ProbeVersion &version = probe_->Version();
  const int underReset =
      probe_capabilities::ConnectUnderResetAllowed(version, swd) ? settings_.connect_under_reset : 0;
  const int hotPlug = probe_capabilities::HotPlugAllowed(version, swd) ? settings_.hot_plug : 0;
  const int lowPower = settings_.debug_in_low_power;

  if (device_.device_id == kDualCoreId && settings_.access_port == kSecondCorePort) {
    // The second core is reached through the first: check that it may be debugged, then let it boot.
    if (const int rc = ConnectTarget(settings_.interface, underReset, lowPower, hotPlug, 0); rc != status::kOk) {
      return rc;
    }
    if (ReadTargetWord(kFlashSecurity) & kSecondCoreDebugDisabled) {
      ui_.LogMessage("CPU2 debug access is disabled (DDS option bit).\nCannot connect to Access Port 1",
                     log_kind::kError, false);
      return status::kApFault;
    }
    WriteTargetWord(kPowerControl4, ReadTargetWord(kPowerControl4) | kSecondCoreBoot);
  }

  if (const int rc = ConnectTarget(settings_.interface, underReset, lowPower, hotPlug, settings_.access_port);
      rc != status::kOk) {
    return rc;
  }
  return opened == status::kFirmwareNotLatest ? status::kFirmwareNotLatest : status::kOk;
}

int VortinDBG::CloseConnection(std::uint8_t ap) {
  // The cleanup depends on the current device and settings, so it is set anew just before closing.
  PrepareCloseCleanup();
  return probe_->CloseConnection(ap);
}
