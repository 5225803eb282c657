// Connecting and disconnecting as the user does it: the probe chosen among those on USB, the
// connection by the settings, the lines that describe it, the device information, and the check
// every target command runs first.
#pragma once

#include <string>
#include <vector>

#include "ui/app_context.h"
#include "ui/connection/connection_window.h"

class ConnectFlow {
 public:
  ConnectFlow(AppContext &context, ConnectionWindow &window);

  // True when the target can be used: checks a connection, or connects when there is none.
  bool ConnectionCheck();
  // The Connect command; true when connected.
  bool Connect();
  // The Disconnect command.
  void Disconnect();
  // Back to no connection: a fresh probe link, the window's connection texts cleared.
  void ResetConnectionState();
  // True unless the core stays in reset (or cannot be read) for 50 polls.
  bool NotInResetCheck();

  // The serial of the probe the user chose; with several probes it is opened again next time.
  void SetRememberedSerial(std::string serial) { rememberedSerial_ = std::move(serial); }
  // The trace.log setting: off stops the probe link's trace file at each connection.
  void SetTraceLog(bool on) { traceLog_ = on; }
  const std::vector<std::string> &ProbeSerials() const { return serials_; }

 private:
  bool ConnectFailed(int code, bool probeOpen);
  void DescribeConnection(int connectResult);
  bool ShowDevice();
  bool BankEraseOffered();

  AppContext &context_;
  ConnectionWindow &window_;
  std::vector<std::string> serials_;
  std::string rememberedSerial_;
  bool traceLog_ = true;
};
