#include "session/core_panel.h"

#include <cstdio>

#include "common/hex_text.h"
#include "common/status_code.h"
#include "probe/dbg_dev.h"
#include "session/app_context.h"
#include "target/error_messages.h"

namespace {

constexpr std::uint8_t kAp = 0;
constexpr int kHaltRetry = 1;
constexpr char kUnknown[] = "--";
constexpr char kCaption[] = "Dravil";
// Below this the PC runs from flash (the boot area and its aliases) rather than from SRAM.
constexpr std::uint32_t kSramStart = 0x10000000;
constexpr char kProtectedRun[] = "Can not run core while booting from flash memory and Read out protection is activated";

}  // namespace

int WritableRegisterOf(int field) {
  switch (field) {
    case 0:
    case 1:
    case 2:
    case 3:
    case kFieldR14: return field;
    case kFieldMsp: return kRegMsp;
    case kFieldXpsr: return kRegXpsr;
    case kFieldPc: return kRegPc;
    default: return -1;
  }
}

std::string RegisterText(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%x", value);
  return text;
}

const char *CorePanelStateName(int state) {
  switch (state) {
    case kCoreRunning: return "Running";
    case kCoreHalted: return "Halted";
    case kCoreLockedUp: return "Lockup";
    case kCoreSleeping: return "Sleep";
    default: return nullptr;
  }
}

void CorePanel::Open(CorePanelState &state) {
  state = CorePanelState{};
  ReadCoreRegisters(state);
}

void CorePanel::ShowCoreState(CorePanelState &state) {
  int core = -1;
  if (context_.Target().Probe().GetCoreState(&core, kAp) != status::kOk) return;
  if (const char *name = CorePanelStateName(core)) state.coreState = name;
}

void CorePanel::ShowUnknown(CorePanelState &state) {
  for (std::string &field : state.fields) field = kUnknown;
  state.modified = {};
}

void CorePanel::ShowRegisters(CorePanelState &state) {
  const CoreRegisters &r = context_.Target().Probe().CoreRegisterRecord();
  const std::uint32_t values[kCoreFieldCount] = {r.R[0],  r.R[1],  r.R[2],  r.R[3], r.R[4], r.R[5], r.R[6], r.R[7],
                                                 r.R[8],  r.R[9],  r.R[10], r.R[11], r.R[12], r.R[13], r.R[14],
                                                 r.APSR, r.IPSR, r.EPSR, r.MSP, r.PSP, r.xPSR, r.PC};
  for (int field = 0; field < kCoreFieldCount; ++field) {
    // A change the user has not yet handed over stays in its field.
    if (!state.modified[field]) state.fields[field] = RegisterText(values[field]);
  }
}

bool CorePanel::WriteField(CorePanelState &state, int field) {
  const int reg = WritableRegisterOf(field);
  const std::string cleaned = CleanHexInput(state.fields[field]);
  if (reg < 0 || cleaned.empty()) return false;
  const std::optional<std::uint64_t> value = ParseHexValue(cleaned);
  if (!value) return false;
  if (*value > 0xFFFFFFFF) {
    context_.Ui().ShowMessageBox("Value must be between 0x00000000 and 0xFFFFFFFF !", kCaption, BoxIcon::kWarning,
                                 QuietRule::kShow);
    return false;
  }
  const int rc = context_.Target().Probe().WriteCoreRegister(reg, static_cast<std::uint32_t>(*value), kAp);
  if (rc != status::kOk) ReportError(context_.Ui(), rc, 1);
  return rc == status::kOk;
}

void CorePanel::ReadCoreRegisters(CorePanelState &state) {
  DbgDev &probe = context_.Target().Probe();
  UserInterface &ui = context_.Ui();
  int core = -1;
  if (probe.GetCoreState(&core, kAp) != status::kOk || core != kCoreHalted) {
    if (probe.HaltCore(kHaltRetry, kAp) != status::kOk) {
      ui.LogMessage("Can not halt the core!", log_kind::kError, true);
      ShowUnknown(state);
      ShowCoreState(state);
      return;
    }
  }
  for (int field = 0; field < kCoreFieldCount; ++field) {
    if (!state.modified[field] || state.fields[field].empty() || WritableRegisterOf(field) < 0) continue;
    WriteField(state, field);
    state.modified[field] = false;
  }
  if (probe.ReadAllCoreRegisters(kAp) == status::kUsbError) {
    ui.LogMessage("USB Communication error!", log_kind::kError, true);
  }
  state.modified = {};
  ShowRegisters(state);
  ShowCoreState(state);
}

void CorePanel::FieldLeft(CorePanelState &state, int field) {
  if (field < 0 || field >= kCoreFieldCount || WritableRegisterOf(field) < 0 || field == kFieldMsp) return;
  state.modified[field] = false;
  DbgDev &probe = context_.Target().Probe();
  if (const int rc = probe.HaltCore(kHaltRetry, kAp); rc != status::kOk) ReportError(context_.Ui(), rc, 1);
  if (!state.fields[field].empty()) WriteField(state, field);
  if (probe.ReadAllCoreRegisters(kAp) == status::kOk) ShowRegisters(state);
  ShowCoreState(state);
}

void CorePanel::Halt(CorePanelState &state) {
  if (const int rc = context_.Target().Probe().HaltCore(kHaltRetry, kAp); rc != status::kOk) {
    ReportError(context_.Ui(), rc, 1);
  }
  ReadCoreRegisters(state);
}

bool CorePanel::PcInFlashUnderProtection(std::uint32_t limit) {
  const std::uint32_t pc = context_.Target().Probe().CoreRegisterRecord().PC;
  return pc < limit && context_.Options().ReadProtectionLevel() != 0;
}

void CorePanel::Step(CorePanelState &state) {
  if (const int rc = context_.Target().Probe().StepCore(1, kAp); rc != status::kOk) ReportError(context_.Ui(), rc, 1);
  ReadCoreRegisters(state);
  if (PcInFlashUnderProtection(context_.Target().Device().ram_base)) {
    context_.Ui().LogMessage("Can not step core while booting from flash memory and Read out protection is activated",
                             log_kind::kError, true);
  }
}

void CorePanel::RunAndShow(CorePanelState &state) {
  DbgDev &probe = context_.Target().Probe();
  probe.RunCore(0, kAp);
  int core = -1;
  if (probe.GetCoreState(&core, kAp) == status::kOk && core == kCoreRunning) ShowUnknown(state);
}

void CorePanel::Run(CorePanelState &state) {
  DbgDev &probe = context_.Target().Probe();
  UserInterface &ui = context_.Ui();
  if (const int rc = probe.RunCore(0, kAp); rc != status::kOk) ReportError(ui, rc, 1);
  int core = -1;
  if (probe.GetCoreState(&core, kAp) != status::kOk || core != kCoreRunning) {
    ui.LogMessage("Unable to run application.", log_kind::kError, true);
  } else {
    ShowUnknown(state);
  }
  if (PcInFlashUnderProtection(kSramStart)) ui.LogMessage(kProtectedRun, log_kind::kError, true);
  ShowCoreState(state);
}

void CorePanel::SystemReset(CorePanelState &state) {
  VortinDBG &target = context_.Target();
  target.ResetAndRun();
  ReadCoreRegisters(state);
  if (PcInFlashUnderProtection(target.Device().ram_base)) {
    // Halted in flash under protection, the core cannot be run from here: a second reset lets it go.
    target.ResetAndRun();
  } else {
    RunAndShow(state);
  }
  ShowCoreState(state);
}

void CorePanel::CoreReset(CorePanelState &state) {
  VortinDBG &target = context_.Target();
  target.VectorReset();
  ReadCoreRegisters(state);
  if (PcInFlashUnderProtection(target.Device().ram_base)) {
    context_.Ui().LogMessage(kProtectedRun, log_kind::kError, true);
  } else {
    RunAndShow(state);
  }
  ShowCoreState(state);
}
