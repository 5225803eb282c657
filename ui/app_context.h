// What the program holds for its whole run, created before the window and free of Qt: the folders,
// the settings file, the target-access object and the flags the window and its workers share.
#pragma once

#include <atomic>
#include <filesystem>
#include <memory>

#include "common/ini_file.h"
#include "common/settings_section.h"
#include "common/user_interface.h"
#include "probe/err_log.h"
#include "target/vortin_dbg.h"

struct AppPaths {
  std::filesystem::path programFolder;   // the running executable's folder
  std::filesystem::path settingsFolder;  // Quarvex/Dravil under the home folder
  std::filesystem::path SettingsFile() const { return settingsFolder / "Settings.ini"; }
  std::filesystem::path LogFile() const { return settingsFolder / "Log.txt"; }
};

struct SharedFlags {
  std::atomic<bool> quiet{false};
  std::atomic<bool> targetBusy{false};
  std::atomic<bool> liveUpdateSuspended{false};
  std::atomic<bool> liveUpdateIdle{true};  // the live-update worker stands still (or does not exist)
  std::atomic<bool> connected{false};
  std::atomic<bool> deviceMemoryNotRead{true};
  std::atomic<bool> deviceMemoryInaccessible{true};
};

class AppContext {
 public:
  AppContext(UserInterface &ui, AppPaths paths, cErrLog &log = cErrLog::Global());
  AppContext(const AppContext &) = delete;
  AppContext &operator=(const AppContext &) = delete;

  UserInterface &Ui() { return ui_; }
  const AppPaths &Paths() const { return paths_; }
  SharedFlags &Flags() { return flags_; }
  CIniFile &Ini() { return ini_; }
  VortinDBG &Target() { return target_; }
  cErrLog &Log() { return log_; }

  // False when the settings folder could not be made; the program goes on without saving.
  bool settingsFolderReady = false;

  // The running executable and its folder, from /proc/self/exe.
  static std::filesystem::path RunningProgramFile();
  static std::filesystem::path RunningProgramFolder();

 private:
  UserInterface &ui_;
  AppPaths paths_;
  cErrLog &log_;
  SharedFlags flags_;
  CIniFile ini_;
  VortinDBG target_;
};
