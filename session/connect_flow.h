// Connecting and disconnecting as the user does it: the probe chosen among those on USB, the
// connection by the settings, the lines that describe it, the device information, and the check
// every target command runs first. It is the session's answer to what the layers below ask of
// the front end (WindowHooks).
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/window_hooks.h"
#include "session/connection_window.h"

class AppContext;

class ConnectFlow : public WindowHooks {
 public:
  explicit ConnectFlow(AppContext &context);

  // What the flow changes in the front end; nullptr for nothing.
  void SetWindow(ConnectionWindow *window) { window_ = window ? window : &noWindow_; }

  // True when the target can be used: checks a connection, or connects when there is none.
  bool ConnectionCheck() override;
  void EnableBankErase(bool enable) override { window_->EnableBankErase(enable); }
  // The Connect command; true when connected.
  bool Connect();
  // The Disconnect command.
  void Disconnect();
  // The Firmware update command: the connection dropped and the probe's upgrade tool started from
  // the program folder by start (which runs the file given, without a shell, and tells whether it
  // started).
  void FirmwareUpdate(const std::function<bool(const std::filesystem::path &)> &start);
  // Back to no connection: a fresh probe link, the window's connection texts cleared.
  void ResetConnectionState();
  // True unless the core stays in reset (or cannot be read) for 50 polls.
  bool NotInResetCheck();

  // The serial of the probe the user chose; with several probes it is opened again next time.
  void SetRememberedSerial(std::string serial) { rememberedSerial_ = std::move(serial); }
  const std::string &RememberedSerial() const { return rememberedSerial_; }
  // The trace.log setting: off stops the probe link's trace file at each connection.
  void SetTraceLog(bool on) { traceLog_ = on; }
  const std::vector<std::string> &ProbeSerials() const { return serials_; }

 private:
  bool ConnectFailed(int code, bool probeOpen);
  void DescribeConnection(int connectResult);
  void ShowDevice();

  AppContext &context_;
  ConnectionWindow noWindow_;
  ConnectionWindow *window_ = &noWindow_;
  std::vector<std::string> serials_;
  std::string rememberedSerial_;
  bool traceLog_ = true;
};
