#include "session/swv_viewer.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "common/status_code.h"
#include "probe/probe_capabilities.h"
#include "probe/swv_capture.h"
#include "session/app_context.h"
#include "target/error_messages.h"

namespace {

constexpr char kSection[] = "SWV";
constexpr int kDefaultClock = 25000000;
constexpr int kPortCount = 32;
constexpr std::uint8_t kAllPorts = 0xFF;
// Devices whose trace pin the viewer cannot use.
constexpr std::uint32_t kWithoutSwv[] = {0x440, 0x442, 0x444, 0x445, 0x448};

bool ParseClock(const std::string &text, std::uint32_t &clock) {
  const char *end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, clock);
  return ec == std::errc() && ptr == end && clock != 0;
}

}  // namespace

std::string SwvPortText(int position) {
  return position <= 0 || position > kPortCount ? "All" : std::to_string(position - 1);
}

std::vector<std::string> SwvPortItems() {
  std::vector<std::string> items;
  for (int position = 0; position <= kPortCount; ++position) items.push_back(SwvPortText(position));
  return items;
}

int SwvPortPosition(int port) { return port >= kPortCount ? 0 : std::max(port, 0) + 1; }

std::uint8_t SwvPortOf(int position) {
  return position <= 0 || position > kPortCount ? kAllPorts : static_cast<std::uint8_t>(position - 1);
}

std::string SwvStatusLine(std::uint32_t swoClockHz, const std::string &port, bool running, bool overflow,
                          std::uint64_t dataCount) {
  const std::string status = std::string(running ? "Running" : "Stopped") + (running && overflow ? " (Overflow)" : " ");
  char text[256];
  std::snprintf(text, sizeof text,
                "SWV Frequency: %d KHz  |   ITM Stimulus port: %s   |   Status: %s   |   Printf data number: %llu",
                static_cast<int>(swoClockHz / 1000), port.c_str(), status.c_str(),
                static_cast<unsigned long long>(dataCount));
  return text;
}

SwvViewer::SwvViewer(AppContext &context, SwvReader::Events events)
    : context_(context), reader_(context.Swv(), context.LinkLifetime(), std::move(events)) {}

void SwvViewer::Open(SwvViewerState &state) {
  const CIniFile &ini = context_.Ini();
  state.port = SwvPortPosition(ini.GetInt(kSection, "Port", 0));
  const int clock = ini.GetInt(kSection, "SystemClk", kDefaultClock);
  state.clock = std::to_string(clock > 0 ? clock : kDefaultClock);
}

bool SwvViewer::Start(SwvViewerState &state) {
  UserInterface &ui = context_.Ui();
  VortinDBG &target = context_.Target();
  if (!context_.Connection().ConnectionCheck()) return false;
  if (!probe_capabilities::IsV2WithJ(target.Probe().Version(), 13)) {
    ui.LogMessage("SWV is supported by Vortin\\V2 with firmware version V2J13Sx and later!", log_kind::kError, true);
    return false;
  }
  const std::uint32_t device = target.Device().device_id;
  if (std::find(std::begin(kWithoutSwv), std::end(kWithoutSwv), device) != std::end(kWithoutSwv)) {
    ui.LogMessage(target.DeviceName() + " doesn't support SWV! ", log_kind::kError, true);
    return false;
  }
  if (target.Settings().interface == kJtag) {
    ui.LogMessage("SWV is not supported on JTAG!\nPlease select SWD from Target>Settings menu.", log_kind::kError,
                  true);
    return false;
  }
  std::uint32_t clock = 0;
  if (!ParseClock(state.clock, clock)) {
    ui.LogMessage("The system clock must be given in Hz, as a whole number above 0.", log_kind::kError, true);
    return false;
  }
  if (const int rc = context_.Swv().StartSwvCapture(clock, SwvPortOf(state.port)); rc != status::kOk) {
    ReportError(ui, rc, 1);
    return false;
  }
  state.running = true;
  reader_.Start();
  int core = kCoreRunning;
  if (target.Probe().GetCoreState(&core, 0) != status::kOk || core != kCoreRunning) target.Probe().RunCore(0, 0);
  ui.LogMessage("SWV Reception started.", log_kind::kPlain, false);
  return true;
}

void SwvViewer::Stop(SwvViewerState &state) {
  context_.Ui().LogMessage("SWV Reception stopped.", log_kind::kPlain, false);
  state.running = false;
  // The reader holds still before the capture stops under it.
  reader_.Pause();
  context_.Swv().StopSwvCapture();
}

void SwvViewer::Clear(const std::function<void()> &clearPane) {
  const bool reading = reader_.Exists();
  if (reading) reader_.Pause();
  if (clearPane) clearPane();
  context_.Swv().ClearDataCount();
  if (reading) reader_.Resume();
}

void SwvViewer::Close(SwvViewerState &state) {
  reader_.Stop();
  context_.Swv().StopSwvCapture();
  state.running = false;
  CIniFile &ini = context_.Ini();
  ini.WriteInt(kSection, "Port", SwvPortOf(state.port));
  std::uint32_t clock = 0;
  if (ParseClock(state.clock, clock)) ini.WriteInt(kSection, "SystemClk", static_cast<int>(std::min<std::uint32_t>(clock, INT32_MAX)));
}

void SwvViewer::Lost(SwvViewerState &state) {
  context_.Ui().LogMessage("Disconnected from SWV Trace port!", log_kind::kWarning, true);
  Close(state);
}

std::string SwvViewer::StatusLine(const SwvViewerState &state) const {
  const SwvCapture &capture = context_.Swv();
  return SwvStatusLine(capture.SwoClock(), SwvPortText(state.port), state.running, capture.Overflow(),
                       capture.DataCount());
}
