/*
 * Runs a loop on its own thread that checks the device while the shared flags allow it and sleeps
 * in between. Check sets the flags to disconnected before telling the host, so later rounds stand
 * back until a new connection is made.
 */
#include "ui/connection/connection_watch.h"

#include <chrono>
#include <shared_mutex>

namespace {

bool StandsBack(const SharedFlags &flags) {
  return flags.targetBusy || flags.liveUpdateInCycle || flags.quiet || !flags.connected;
}

}  // namespace

ConnectionWatch::ConnectionWatch(Host &host, AppContext &context) : host_(host), context_(context) {}

ConnectionWatch::~ConnectionWatch() { Stop(); }

void ConnectionWatch::Start() {
  if (thread_.joinable()) return;
  thread_ = std::jthread([this](std::stop_token stop) { Run(stop); });
}

void ConnectionWatch::Stop() {
  if (!thread_.joinable()) return;
  thread_.request_stop();
  wake_.notify_all();
  thread_.join();
}

bool ConnectionWatch::Check() {
  SharedFlags &flags = context_.Flags();
  {
    // Shared ownership keeps the probe link from being replaced during the check. It is released
    // before the host is told, because replacing the link needs the lock exclusively.
    std::shared_lock link(context_.LinkLifetime());
    // Looked at again under the lock: a command may have begun while the lock was awaited.
    if (StandsBack(flags) || context_.Target().CheckDeviceId()) return true;
    // A command that began during the check explains the failure.
    if (StandsBack(flags)) return true;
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

void ConnectionWatch::Run(std::stop_token stop) {
  while (!stop.stop_requested()) {
    int pause = 1000;
    if (!StandsBack(context_.Flags())) {
      Check();
      pause = 400;
    }
    std::unique_lock lock(sleepMutex_);
    // The predicate is never true, so the wait ends at the timeout or at once on a stop request.
    wake_.wait_for(lock, stop, std::chrono::milliseconds(pause), [] { return false; });
  }
}
