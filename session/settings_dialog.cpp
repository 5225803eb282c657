#include "session/settings_dialog.h"

#include <algorithm>
#include <cstdio>
#include <span>

#include "common/status_code.h"
#include "probe/clock_tables.h"
#include "probe/probe_capabilities.h"
#include "session/app_context.h"
#include "session/connect_texts.h"
#include "target/device_identity.h"

namespace {

constexpr char kCaption[] = "Dravil";
constexpr char kNoProbe[] = "No Vortin detected !";
constexpr char kOldProbe[] = "Old Vortin firmware/Vortin already used";
constexpr const char *kRanges[] = {"1.8 - 2.1 V", "2.1 - 2.7 V", "2.7 - 3.6 V"};
constexpr int kConnectAttempts = 4;
// The architecture's limit: a target that answered every port would otherwise be counted forever.
constexpr int kMaxAccessPorts = 256;
constexpr std::uint16_t kApIdRegister = 0xFC;
constexpr int kPositionSoftware = 0, kPositionCore = 1, kPositionHardware = 2;
constexpr int kPositionNormal = 0, kPositionHotPlug = 1, kPositionUnderReset = 2;
constexpr double kHighestShownVolts = 5.0;

// The lists show each clock with three blanks after it, the slowest first.
std::vector<std::string> ClockLabels(std::span<const ProbeClock> clocks) {
  std::vector<std::string> labels;
  for (auto it = clocks.rbegin(); it != clocks.rend(); ++it) labels.push_back(std::string(it->label) + "   ");
  return labels;
}

int PositionOfIndex(int index, int count) { return index >= 0 && index < count ? count - 1 - index : count - 1; }

int ResetModeOf(int position) {
  return position == kPositionCore ? kCoreReset : position == kPositionHardware ? kHardwareReset : kSoftwareReset;
}

int ParallelismOf(int position) { return position == 0 ? 0 : position == 1 ? 1 : 2; }

}  // namespace

void SettingsDialog::Open(SettingsDialogState &state) {
  opened_ = {context_.Target().Settings(), context_.Connection().RememberedSerial()};
  state = SettingsDialogState{};
  state.traceLog = context_.Settings().trace_log;
  Refresh(state, true);
}

void SettingsDialog::Refresh(SettingsDialogState &state, bool init) {
  ListProbes(state);
  if (state.probeSelected) ReadFirmware(state);
  if (init) {
    LoadControls(state);
  } else {
    ApplyControls(state);
  }
  ReadTarget(state);
  CountAccessPorts(state);
}

void SettingsDialog::DisableControls(SettingsDialogState &state) {
  state.probeSelected = false;
  state.controlsEnabled = false;
  context_.Connection().SetRememberedSerial({});
}

void SettingsDialog::ListProbes(SettingsDialogState &state) {
  DbgDev &probe = context_.Target().Probe();
  const std::filesystem::path &folder = context_.Paths().settingsFolder;
  state.probes.clear();
  serials_.clear();
  CreateSettingsFolder(folder);
  int count = 0;
  const int rc = probe.EnumerateProbes(folder, &count, 0);
  for (int i = 0; rc == status::kOk && i < count; ++i) {
    std::uint8_t record[vortin::kDeviceInfoSize] = {};
    serials_.push_back(probe.GetDeviceInfo(i, record, vortin::kDeviceInfoSize) == status::kOk
                           ? SerialFromDeviceInfo(record)
                           : std::string());
  }
  if (serials_.empty()) {
    state.probes = {kNoProbe};
    state.probe = 0;
    DisableControls(state);
    probe.CloseProbe();
    context_.Ui().LogMessage(kNoProbe, log_kind::kWarning, false);
    return;
  }
  int selected = 0;
  if (serials_.size() > 1) {
    const auto it = std::find(serials_.begin(), serials_.end(), context_.Connection().RememberedSerial());
    if (it != serials_.end()) selected = static_cast<int>(it - serials_.begin());
  }
  context_.Connection().SetRememberedSerial(serials_[selected]);
  for (const std::string &serial : serials_) state.probes.push_back(SerialShown(serial));
  state.probe = selected;
  state.probeSelected = true;
  context_.Target().Settings().probe_index = selected;
}

void SettingsDialog::ReadFirmware(SettingsDialogState &state) {
  DbgDev &probe = context_.Target().Probe();
  probe.CloseProbe();
  const int opened = probe.OpenProbe(context_.Paths().settingsFolder, state.probe);
  const bool usable = opened == status::kOk || opened == status::kFirmwareNotLatest;
  if (!usable || probe.ReadProbeVersion() != status::kOk) {
    state.firmware = "USB Communication Error";
    state.probes[state.probe] = kOldProbe;
    probe.CloseProbe();
    DisableControls(state);
    return;
  }
  state.firmware = FirmwareText(probe.Version(), opened == status::kFirmwareNotLatest);
  state.controlsEnabled = true;
}

void SettingsDialog::FillModeLists(SettingsDialogState &state) const {
  const ProbeVersion version = state.probeSelected ? context_.Target().Probe().Version() : ProbeVersion{};
  const bool swd = state.interface == kSwd;
  state.connectionModes = {"Normal"};
  if (probe_capabilities::HotPlugAllowed(version, swd)) state.connectionModes.emplace_back("Hot Plug");
  state.resetModes = {"Software System Reset", "Core Reset"};
  if (probe_capabilities::ConnectUnderResetAllowed(version, swd)) {
    state.connectionModes.emplace_back("Connect Under Reset");
    state.resetModes.emplace_back("Hardware Reset");
  }
}

void SettingsDialog::FillClocks(SettingsDialogState &state, bool select) const {
  const ConnectionSettings &c = context_.Target().Settings();
  const int j = context_.Target().Probe().Version().J;
  state.clockEnabled = false;
  state.clock = 0;
  if (!state.probeSelected) {
    state.clocks = {"--"};
  } else if (j < 22) {
    state.clocks = {"Old Firmware   "};
  } else if (state.interface == kSwd || j >= 24) {
    const bool swd = state.interface == kSwd;
    state.clocks = ClockLabels(swd ? SwdClocks() : JtagClocks());
    state.clockEnabled = true;
    const int count = static_cast<int>(state.clocks.size());
    state.clock = select ? PositionOfIndex(swd ? c.swd_clock_index : c.jtag_clock_index, count) : count - 1;
  } else {
    state.clocks = {"1,0 MHz   "};
  }
}

void SettingsDialog::LoadControls(SettingsDialogState &state) {
  const ConnectionSettings &c = context_.Target().Settings();
  state.interface = c.interface == kJtag ? kJtag : kSwd;
  FillModeLists(state);
  const bool underResetOffered = state.connectionModes.size() > kPositionUnderReset;
  state.lowPower = c.debug_in_low_power != 0;
  state.range = ParallelismOf(c.voltage_range);
  state.resetMode = c.reset_mode == kSoftwareReset ? kPositionSoftware
                    : c.reset_mode == kCoreReset   ? kPositionCore
                    : underResetOffered            ? kPositionHardware
                                                   : kPositionSoftware;
  state.connectionMode = kPositionNormal;
  if (c.connect_under_reset && underResetOffered) {
    state.connectionMode = kPositionUnderReset;
    state.resetMode = kPositionHardware;
  } else if (c.hot_plug && state.connectionModes.size() > kPositionHotPlug) {
    state.connectionMode = kPositionHotPlug;
  }
  FillClocks(state, true);
}

void SettingsDialog::TakeControls(const SettingsDialogState &state) {
  ConnectionSettings &c = context_.Target().Settings();
  c.interface = state.interface == kJtag ? kJtag : kSwd;
  c.debug_in_low_power = state.lowPower ? 1 : 0;
  c.connect_under_reset = state.connectionMode == kPositionUnderReset ? 1 : 0;
  c.hot_plug = state.connectionMode == kPositionHotPlug ? 1 : 0;
  c.reset_mode = ResetModeOf(state.resetMode);
  c.voltage_range = ParallelismOf(state.range);
}

void SettingsDialog::ApplyControls(SettingsDialogState &state) {
  ConnectionSettings &c = context_.Target().Settings();
  TakeControls(state);
  // The lists as the wire now chosen offers them, each keeping its choice where it still can.
  const int chosenMode = state.connectionMode, chosenReset = state.resetMode;
  FillModeLists(state);
  if (chosenMode < 0 || chosenMode >= static_cast<int>(state.connectionModes.size())) {
    state.connectionMode = kPositionNormal;
    c.connect_under_reset = c.hot_plug = 0;
  }
  if (chosenReset < 0 || chosenReset >= static_cast<int>(state.resetModes.size())) {
    state.resetMode = kPositionSoftware;
    c.reset_mode = kSoftwareReset;
  }
  // The clock is taken from the list as the user saw it.
  if (state.clockEnabled) {
    const bool swd = state.interface == kSwd;
    const int count = static_cast<int>((swd ? SwdClocks() : JtagClocks()).size());
    const int index = state.clock >= 0 && state.clock < count ? count - 1 - state.clock : 0;
    (swd ? c.swd_clock_index : c.jtag_clock_index) = index;
  }
  FillClocks(state, true);
  if (c.connect_under_reset && c.reset_mode != kHardwareReset) {
    context_.Ui().ShowMessageBox("Connection mode is \"Connect Under Reset\".\n\"Hardware Reset\" mode will be selected.",
                                 kCaption, BoxIcon::kWarning, QuietRule::kShow);
    c.reset_mode = kHardwareReset;
    state.resetMode = kPositionHardware;
  }
}

void SettingsDialog::ReadTarget(SettingsDialogState &state) {
  state.ranges.assign(std::begin(kRanges), std::end(kRanges));
  state.ranges.emplace_back("--");
  state.range = static_cast<int>(state.ranges.size()) - 1;
  state.rangePrompt = false;
  state.deviceName = "--";
  if (!state.probeSelected) return;

  VortinDBG &target = context_.Target();
  int rc = status::kNoProbe;
  for (int attempt = 0; attempt < kConnectAttempts; ++attempt) {
    rc = target.Connect(context_.Paths().settingsFolder);
    context_.Ui().PumpMessages();
    if (rc == status::kOk || rc == status::kFirmwareNotLatest) break;
  }
  if (rc != status::kOk && rc != status::kFirmwareNotLatest) {
    state.deviceName = "Detection Fail";
    return;
  }
  // Identified first, so that the range rule below is that of the device now on the wire.
  const bool identified = target.IdentifyDevice() == status::kOk;
  state.deviceName = identified ? target.DeviceName() : "Detection Fail";
  double volts = 0.0;
  if (target.Probe().ReadTargetVoltage(&volts) == status::kOk) {
    char text[32];
    std::snprintf(text, sizeof text, "%1.1f V", volts);
    state.ranges.back() = volts > kHighestShownVolts ? "--" : text;
  } else if (identified && RangeChosenWhenUnmeasured(target.Device().device_id)) {
    state.ranges.pop_back();
    state.rangePrompt = true;
    state.range = ParallelismOf(target.Settings().voltage_range);
  }
}

void SettingsDialog::CountAccessPorts(SettingsDialogState &state) {
  state.accessPorts = {"Access Port 0"};
  state.accessPortEnabled = false;
  int count = 0;
  int rc = status::kNoProbe;
  if (state.probeSelected) {
    DbgDev &probe = context_.Target().Probe();
    for (rc = status::kOk; count < kMaxAccessPorts; ++count) {
      std::uint32_t id = 0;
      rc = probe.ReadDapRegister(static_cast<std::uint16_t>(count), kApIdRegister, &id);
      if (rc != status::kOk || id == 0) break;
    }
  }
  if (rc == status::kNotSupported) {
    state.accessPorts = {"Upgrade Vortin firmware"};
  } else if (count > 1) {
    state.accessPorts.clear();
    for (int port = 0; port < count; ++port) state.accessPorts.push_back("Access Port " + std::to_string(port));
    state.accessPortEnabled = true;
  }
  const int current = context_.Target().Settings().access_port;
  state.accessPort = std::min(current, static_cast<int>(state.accessPorts.size()) - 1);
}

void SettingsDialog::ProbeChosen(SettingsDialogState &state) {
  if (state.probe >= 0 && state.probe < static_cast<int>(serials_.size())) {
    context_.Connection().SetRememberedSerial(serials_[state.probe]);
  }
  Refresh(state, false);
}

void SettingsDialog::InterfaceChosen(SettingsDialogState &state) {
  // A list of clocks for the new wire, at its fastest, where the firmware sets that wire's clock.
  const int j = context_.Target().Probe().Version().J;
  if (state.probeSelected && (state.interface == kSwd ? j >= 22 : j >= 24)) {
    state.clocks = ClockLabels(state.interface == kSwd ? SwdClocks() : JtagClocks());
    state.clock = static_cast<int>(state.clocks.size()) - 1;
    state.clockEnabled = true;
  } else {
    state.clockEnabled = false;
  }
  Refresh(state, false);
}

void SettingsDialog::AccessPortChosen(const SettingsDialogState &state) {
  if (state.accessPortEnabled && state.accessPort >= 0 && state.accessPort < kMaxAccessPorts) {
    context_.Target().Settings().access_port = static_cast<std::uint8_t>(state.accessPort);
  }
}

bool SettingsDialog::Ok(SettingsDialogState &state, bool &connected) {
  connected = false;
  ConnectionSettings &c = context_.Target().Settings();
  TakeControls(state);
  UserInterface &ui = context_.Ui();
  if (c.connect_under_reset && c.reset_mode != kHardwareReset) {
    if (!ui.AskOkCancel("Connection mode is \"Connect Under Reset\".\n\"Hardware Reset\" mode will be selected. Do "
                        "you want to continue?",
                        kCaption, BoxIcon::kWarning, QuietRule::kShow)) {
      return false;
    }
    c.reset_mode = kHardwareReset;
    state.resetMode = kPositionHardware;
  }
  if (c.reset_mode == kCoreReset && IsArmv6mCore(context_.Target().Device().cpuid)) {
    ui.ShowMessageBox("Core Reset mode is not supported for Cortex M0/M0+ devices", kCaption, BoxIcon::kWarning,
                      QuietRule::kShow);
    return false;
  }
  context_.Settings().trace_log = state.traceLog;
  context_.Connection().SetTraceLog(state.traceLog);
  // Connect starts from no connection itself.
  connected = context_.Connection().Connect();
  return true;
}

bool SettingsDialog::Cancel(bool &connected) {
  ConnectionSettings &c = context_.Target().Settings();
  const bool changed = !(c == opened_.connection);
  c = opened_.connection;
  context_.Connection().SetRememberedSerial(opened_.serial);
  connected = context_.Flags().connected;
  // The dialog connected with its own choices; a session that was connected goes on with the
  // settings it had.
  if (!changed || !connected) return false;
  connected = context_.Connection().Connect();
  return true;
}

bool SettingsDialog::OpenSettingsFolder(const std::function<bool(const std::filesystem::path &)> &open) {
  const std::filesystem::path &folder = context_.Paths().settingsFolder;
  CreateSettingsFolder(folder);
  return open(folder);
}
