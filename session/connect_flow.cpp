#include "session/connect_flow.h"

#include <chrono>
#include <cstdio>
#include <shared_mutex>
#include <thread>

#include "common/status_code.h"
#include "session/app_context.h"
#include "session/connect_texts.h"
#include "session/status_texts.h"
#include "target/bank_erase.h"
#include "target/device_identity.h"
#include "target/error_messages.h"
#include "target/flash_size_text.h"
#include "target/revision_names.h"

namespace {

constexpr int kConnectAttempts = 4;
constexpr int kIdentifyAttempts = 6;
constexpr int kResetPolls = 50;
// The probe maker's upgrade tool, beside the program.
constexpr char kUpgradeTool[] = "VortinUpgrade";

void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace

ConnectFlow::ConnectFlow(AppContext &context) : context_(context) {}

void ConnectFlow::ResetConnectionState() {
  SessionFlags &flags = context_.Flags();
  flags.targetBusy = true;
  window_->EndTargetViews();
  for (auto row : {ConnectionWindow::kDevice, ConnectionWindow::kDeviceId, ConnectionWindow::kRevisionId,
                   ConnectionWindow::kFlashSize}) {
    window_->SetDeviceInfo(row, "");
  }
  window_->SetDeviceText(status_text::kNoDeviceId);
  window_->SetConnectionText(status_text::kDisconnected);
  flags.connected = false;
  {
    // Waits for a worker that is still inside the link.
    std::unique_lock link(context_.LinkLifetime());
    context_.Target().RecreateProbeLink();
  }
  flags.deviceMemoryNotRead = true;
  flags.deviceMemoryInaccessible = true;
  window_->ShowDeviceViewInvalid(!context_.Ui().IsQuiet());
}

bool ConnectFlow::NotInResetCheck() {
  VortinDBG &target = context_.Target();
  UserInterface &ui = context_.Ui();
  for (int poll = 0; poll < kResetPolls; ++poll) {
    int state = kCoreRunning;
    if (target.ReadCoreState(&state) != status::kOk) {
      ui.LogMessage("Can not connect to device!\n", log_kind::kError, true);
      ResetConnectionState();
      return false;
    }
    if (state != kCoreInReset) return true;
    Sleep(10);
    ui.PumpMessages();
  }
  ui.LogMessage("Can not connect to device: MCU is kept under Reset!", log_kind::kError, true);
  ResetConnectionState();
  return false;
}

bool ConnectFlow::ConnectionCheck() { return context_.Flags().connected ? NotInResetCheck() : Connect(); }

bool ConnectFlow::ConnectFailed(int code, bool probeOpen) {
  UserInterface &ui = context_.Ui();
  if (probeOpen) {
    const std::string text =
        ConnectFailureText(false, context_.Target().Settings(), static_cast<int>(serials_.size()));
    window_->SetConnectionText("Can not connect to target!");
    ui.LogMessage(text, log_kind::kError, true);
    ReportError(ui, code, false);
  } else if (!ui.IsQuiet()) {
    ReportError(ui, code, true);
  }
  context_.Flags().connected = false;
  return false;
}

void ConnectFlow::DescribeConnection(int connectResult) {
  UserInterface &ui = context_.Ui();
  VortinDBG &target = context_.Target();
  const int index = target.Settings().probe_index;
  std::string serial = index >= 0 && index < static_cast<int>(serials_.size()) ? serials_[index] : "";
  std::uint8_t record[vortin::kDeviceInfoSize] = {};
  if (target.Probe().GetDeviceInfo(index, record, vortin::kDeviceInfoSize) == status::kOk) {
    serial = SerialFromDeviceInfo(record);
  }
  ui.LogMessage("Vortin SN : " + SerialShown(serial), log_kind::kInfo, false);
  const bool needsUpdate = connectResult == status::kFirmwareNotLatest;
  ui.LogMessage(FirmwareLine(target.Probe().Version(), needsUpdate), log_kind::kInfo, false);
  if (needsUpdate) {
    ui.LogMessage("Old Vortin firmware detected!\nPlease upgrade it from Vortin->'Firmware update' menu.",
                  log_kind::kWarning, false);
  }
  for (const std::string &line : ConnectionLines(target.Settings(), target.Probe().Version())) {
    ui.LogMessage(line, log_kind::kInfo, false);
  }
}

void ConnectFlow::ShowDevice() {
  UserInterface &ui = context_.Ui();
  VortinDBG &target = context_.Target();
  const DeviceParameters &d = target.Device();
  char text[64];
  std::snprintf(text, sizeof text, "Device ID:0x%03X ", d.device_id);
  ui.LogMessage(text, log_kind::kPlain, false);
  window_->SetDeviceText(text);
  const std::string size = FlashSizeText(d.flash_size, d.device_id);
  if (!IsFlashSizeUnknown(d.flash_size)) ui.LogMessage("Device flash Size : " + size, log_kind::kPlain, false);
  window_->SetDeviceInfo(ConnectionWindow::kFlashSize, size);
  std::snprintf(text, sizeof text, "0x%03X", d.device_id);
  window_->SetDeviceInfo(ConnectionWindow::kDeviceId, text);
  const std::string name = target.DeviceName();
  window_->SetDeviceInfo(ConnectionWindow::kDevice, name);
  ui.LogMessage("Device family :" + name, log_kind::kPlain, false);
  EnableBankErase(BankEraseOffered(d, target.IdentificationReads()));
  window_->SetDeviceInfo(ConnectionWindow::kRevisionId, RevisionName(d.revision_id, d.device_id));
}

bool ConnectFlow::Connect() {
  SessionFlags &flags = context_.Flags();
  UserInterface &ui = context_.Ui();
  VortinDBG &target = context_.Target();
  const bool paused = !flags.targetBusy;
  if (paused) window_->PauseLiveUpdate();
  ResetConnectionState();

  int count = 0;
  int code = target.Probe().EnumerateProbes(context_.Paths().settingsFolder, &count, 0);
  if (!traceLog_) context_.Log().SetLogTraceOff();
  serials_.clear();
  for (int i = 0; i < count; ++i) {
    std::uint8_t record[vortin::kDeviceInfoSize] = {};
    if (target.Probe().GetDeviceInfo(i, record, vortin::kDeviceInfoSize) == status::kOk) {
      serials_.push_back(SerialFromDeviceInfo(record));
    }
  }
  auto finish = [&](bool connected) {
    if (paused && connected) window_->ResumeLiveUpdate();
    return connected;
  };
  if (serials_.empty()) return finish(ConnectFailed(code == status::kOk ? status::kNoProbe : code, false));

  if (serials_.size() > 1 && !rememberedSerial_.empty()) {
    for (std::size_t i = 0; i < serials_.size(); ++i) {
      if (serials_[i] == rememberedSerial_) target.Settings().probe_index = static_cast<int>(i);
    }
  }
  code = status::kNoProbe;
  for (int attempt = 0; attempt < kConnectAttempts; ++attempt) {
    Sleep(200);
    code = target.Connect(context_.Paths().programFolder);
    ui.PumpMessages();
    if (code == status::kOk || code == status::kFirmwareNotLatest || code == status::kUsbError) break;
  }
  if (code != status::kOk && code != status::kFirmwareNotLatest) {
    return finish(ConnectFailed(code, target.Probe().IsOpen()));
  }
  DescribeConnection(code);

  int identified = status::kNoTarget;
  for (int attempt = 0; attempt < kIdentifyAttempts; ++attempt) {
    Sleep(100);
    identified = target.IdentifyDevice();
    ui.PumpMessages();
    if (target.Device().id_word != 0 && identified == status::kOk) break;
  }
  if (identified != status::kOk || target.Device().id_word == 0) {
    if (identified == status::kUnknownTarget) {
      ui.LogMessage("Unknown device ID!", log_kind::kError, true);
    } else {
      ui.LogMessage(ConnectFailureText(true, target.Settings(), static_cast<int>(serials_.size())),
                    log_kind::kError, true);
      ReportError(ui, identified == status::kOk ? status::kNoTarget : identified, false);
    }
    flags.connected = false;
    target.CloseConnection(0);
    return finish(false);
  }
  if (!NotInResetCheck()) return finish(false);
  ShowDevice();
  window_->SetConnectionText(status_text::kConnected);
  flags.connected = true;
  if (!ui.IsQuiet()) {
    window_->StartWorkers();
    flags.targetBusy = false;
  }
  flags.deviceMemoryNotRead = false;
  return finish(true);
}

void ConnectFlow::FirmwareUpdate(const std::function<bool(const std::filesystem::path &)> &start) {
  window_->PauseLiveUpdate();
  ResetConnectionState();
  if (!start(context_.Paths().programFolder / kUpgradeTool)) {
    context_.Ui().LogMessage("Can not open VortinUpgrade.exe!", log_kind::kError, true);
  }
}

void ConnectFlow::Disconnect() {
  window_->PauseLiveUpdate();
  context_.Flags().targetBusy = true;
  ResetConnectionState();
  context_.Ui().LogMessage("Disconnected from device.", log_kind::kInfo, false);
  window_->SetCoreText(status_text::kNoMemoryLoaded);
  window_->EnableLiveUpdateBox(false);
}
