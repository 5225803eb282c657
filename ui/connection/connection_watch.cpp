#include "ui/connection/connection_watch.h"

#include <chrono>
#include <shared_mutex>
#include <thread>

using std::chrono_literals::operator""ms;

ConnectionWatch::ConnectionWatch(Host &host, AppContext &context, WindowState &state)
    : host_(host), context_(context), state_(state) {}

bool ConnectionWatch::StandsBack() {
  const SessionFlags &flags = context_.Flags();
  return flags.targetBusy || state_.liveUpdateInCycle || context_.Ui().IsQuiet() || !flags.connected;
}

void ConnectionWatch::Start() {
  loop_.Start([this] {
    if (StandsBack()) return 1000ms;
    Check();
    return 400ms;
  });
}

void ConnectionWatch::WaitUntilIdle() const {
  for (int i = 0; i < 2000 && inCheck_; ++i) std::this_thread::sleep_for(1ms);
}

bool ConnectionWatch::Check() {
  SessionFlags &flags = context_.Flags();
  {
    // Set before the busy flag is looked at: a command that marks the target busy and then waits for
    // this flag to drop never shares the target with a check.
    inCheck_ = true;
    struct Done {
      std::atomic<bool> &flag;
      ~Done() { flag = false; }
    } done{inCheck_};
    std::shared_lock link(context_.LinkLifetime());
    // Looked at again under the lock: a command may have begun while the lock was awaited.
    if (StandsBack() || context_.Target().CheckDeviceId()) return true;
    // A command that began during the check explains the failure.
    if (StandsBack()) return true;
  }
  flags.connected = false;
  flags.targetBusy = true;
  flags.deviceMemoryNotRead = true;
  flags.deviceMemoryInaccessible = true;
  UserInterface &ui = context_.Ui();
  ui.LogMessage("Connection to device is lost: check power supply and debug connection.", log_kind::kError,
                false);
  ui.LogMessage(
      "If the target is in low power mode, please enable \"Debug in Low Power mode\" option from "
      "Target->settings menu.",
      log_kind::kError, false);
  host_.ConnectionLost();
  return false;
}
