// One run of the program's core on one simulated board, connected, with a view that records what
// the flash commands ask of the front end.
#pragma once

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "common/status_code.h"
#include "session/app_context.h"
#include "tests/sim/driver/sim_link.h"
#include "tests/support/scripted_user_interface.h"
#include "tests/support/temp_folder.h"

// Every request made of this view adds one text line to calls, in the order made, so a test can
// compare the whole sequence at once. Numbers are written in decimal: an address of 0x08000000 is
// recorded as "show 134217728". The two questions and AddressAndSize answer from the public
// fields, which a test may change beforehand, and leave no trace in calls.
class RecordingFlashView : public FlashCommandView {
 public:
  void HoldTarget() override { calls.push_back("hold"); }
  void ReleaseTarget() override { calls.push_back("release"); }
  void RereadDeviceMemory() override { calls.push_back("reread"); }
  void ShowDeviceMemoryAt(std::uint32_t address) override { calls.push_back("show " + std::to_string(address)); }
  bool DeviceMemoryViewShown() const override { return deviceShown; }
  bool ExternalMemoryViewExists() const override { return externalExists; }
  void ShowExternalMemoryAt(std::uint32_t address, std::uint32_t size) override {
    calls.push_back("external " + std::to_string(address) + " " + std::to_string(size));
  }
  void SwitchToDeviceMemoryView() override { calls.push_back("device view"); }
  std::pair<std::uint32_t, std::uint32_t> AddressAndSize() const override { return {address, size}; }

  std::vector<std::string> calls;
  bool deviceShown = true;
  bool externalExists = false;
  std::uint32_t address = 0x08000000;
  std::uint32_t size = 0x100;
};

// The program's folder, where its loaders lie, is the build's unless a test names another.
struct FlashRun {
  explicit FlashRun(const std::string &boardKeys, const std::string &simulatorKeys = "",
                    const std::filesystem::path &programFolder = simtest::DriverFolder())
      : file("[Simulator]\nstrict=1\n" + simulatorKeys + "\n[Board1]\n" + boardKeys +
             "\n[Probe1]\nserial=SIMPROBE01\nfirmware=V2J40S7\nboard=Board1\n"),
        context(ui, AppPaths{programFolder, settings.Path()}, log) {
    // The result is kept, not asserted, because a fatal gtest assertion cannot be used in a
    // constructor. Tests check connected before they go on.
    connected = context.Connection().Connect();
  }
  VortinDBG &Target() { return context.Target(); }
  FlashWriter &Writer() { return context.Writer(); }
  LoaderEngine &Engine() { return context.Loader(); }
  FlashCommands &Commands() { return context.Flash(); }
  std::filesystem::path FlashLoader() { return Target().LoaderFile(); }

  // A failed read is recorded as a test failure, yet the buffer, zero-filled at the start, is
  // still returned at its full length.
  std::vector<std::uint8_t> Read(std::uint32_t address, std::uint32_t length) {
    std::vector<std::uint8_t> bytes(length);
    EXPECT_EQ(Target().ReadMemoryWithProgress(address, length, bytes.data(), nullptr, nullptr, false, false),
              status::kOk);
    return bytes;
  }
  // Loads the flash loader as a caller of the range writer does.
  void PrepareFlashLoader() { ASSERT_EQ(Engine().PrepareLoader(Target().Device().flash_base, true, FlashLoader()), 0); }
  // Control and Query call the driver in its own folder, so they reach the same library when a
  // test names another program folder.
  std::string Control(const std::string &command) {
    return simtest::CallSimulator(simtest::DriverFolder(), "VortinSim_Control", command);
  }
  std::string Query(const std::string &what) {
    return simtest::CallSimulator(simtest::DriverFolder(), "VortinSim_Query", what);
  }
  // Selects external loaders by file name from the program's folder.
  void Select(const std::vector<std::string> &names) {
    // The selection is written to the settings and then restored from them. A failed assertion
    // here leaves only this method, so callers check the number of loaders afterwards.
    std::vector<std::string> paths;
    for (const auto &n : names) paths.push_back((Target().ProgramFolder() / "ExternalLoader" / n).string());
    ASSERT_TRUE(context.Ini().WriteSection("ExternalLoader", external_loader::SelectionLines(paths)));
    context.ExternalLoaders().RestoreExternalLoaders(context.Ini(), ui);
  }
  std::vector<std::string> Texts(int kind) const {
    std::vector<std::string> out;
    for (const auto &l : ui.Lines()) {
      if (l.kind == kind) out.push_back(l.text);
    }
    return out;
  }
  // Matches the whole text, whatever its kind, among the lines since the run began, so a line left
  // by an earlier command also counts.
  bool Logged(const std::string &text) const {
    for (const auto &l : ui.Lines()) {
      if (l.text == text) return true;
    }
    return false;
  }

  // The order of these members matters: context is built from settings, ui and log, so they must
  // stay above it. They are also destroyed after it.
  simtest::SimConfigFile file;
  TempFolder settings;
  ScriptedUserInterface ui;
  cErrLog log;
  AppContext context;
  RecordingFlashView view;
  bool connected = false;
};
