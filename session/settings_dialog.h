// The settings dialog without its window: the probe list, the probe's firmware and the target's
// name and voltage read through the probe, the lists whose contents depend on the firmware and the
// wire, OK with its checks and the reconnection, and Cancel. The window's dialog shows a
// SettingsDialogState and hands the controls' values back in it.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "target/connection_settings.h"

class AppContext;

struct SettingsDialogState {
  std::vector<std::string> probes;  // as shown: serials, or what stands for them
  int probe = 0;
  bool probeSelected = false;  // a probe is chosen and answers
  std::string firmware = "--";
  std::string deviceName = "--";
  // The fourth range item holds the measured voltage; rangePrompt shows the prompt in place of the
  // voltage label and lets the user choose among the first three.
  std::vector<std::string> ranges;
  int range = 3;
  bool rangePrompt = false;
  // The controls below the probe's facts, all disabled without a usable probe.
  bool controlsEnabled = false;
  int interface = kSwd;  // the radios: 0 JTAG, 1 SWD
  std::vector<std::string> clocks;
  int clock = 0;
  bool clockEnabled = false;
  std::vector<std::string> accessPorts;
  int accessPort = 0;
  bool accessPortEnabled = false;
  std::vector<std::string> connectionModes;
  int connectionMode = 0;  // 0 normal, 1 hot plug, 2 connect under reset
  bool lowPower = true;
  std::vector<std::string> resetModes;
  int resetMode = 0;  // 0 software system reset, 1 core reset, 2 hardware reset
  bool traceLog = true;
};

class SettingsDialog {
 public:
  explicit SettingsDialog(AppContext &context) : context_(context) {}

  // A fresh showing: the settings as they are kept, then the probe and target read anew.
  void Open(SettingsDialogState &state);
  // The one update: with init the controls come from the settings, otherwise the settings from
  // the controls; the probe and the target are read again either way.
  void Refresh(SettingsDialogState &state, bool init);

  // The user's changes; each ends in a refresh, except the access port, which is kept at once.
  // RefreshShown is the refresh button's, and that of the connection-mode and clock lists.
  void RefreshShown(SettingsDialogState &state) { Refresh(state, false); }
  void ProbeChosen(SettingsDialogState &state);
  void InterfaceChosen(SettingsDialogState &state);
  void AccessPortChosen(const SettingsDialogState &state);

  // OK: false keeps the dialog open (the user went back, or the reset mode does not suit the core).
  // Otherwise the settings are kept and the program connects anew; connected tells how that went.
  bool Ok(SettingsDialogState &state, bool &connected);
  // Cancel: the settings as they were when the dialog opened. A session that was connected is
  // connected anew when the dialog's own connection used other settings: true then, with
  // connected telling how that went.
  bool Cancel(bool &connected);

  // The settings folder, made when missing, handed to open (the desktop's file browser).
  bool OpenSettingsFolder(const std::function<bool(const std::filesystem::path &)> &open);

 private:
  struct Kept {
    ConnectionSettings connection;
    std::string serial;
  };

  void ListProbes(SettingsDialogState &state);
  void ReadFirmware(SettingsDialogState &state);
  void LoadControls(SettingsDialogState &state);
  void ApplyControls(SettingsDialogState &state);
  void TakeControls(const SettingsDialogState &state);
  void ReadTarget(SettingsDialogState &state);
  void CountAccessPorts(SettingsDialogState &state);
  void FillModeLists(SettingsDialogState &state) const;
  void FillClocks(SettingsDialogState &state, bool select) const;
  void DisableControls(SettingsDialogState &state);

  AppContext &context_;
  Kept opened_;
  std::vector<std::string> serials_;  // the probes' serials, in the list's order
};
