// What the program holds for its whole run, created before the window and free of Qt: the folders,
// the settings file, the target-access object and the flags the window and its workers share.
#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <shared_mutex>

#include "common/ini_file.h"
#include "common/settings_section.h"
#include "common/user_interface.h"
#include "files/file_mng.h"
#include "probe/err_log.h"
#include "target/vortin_dbg.h"
#include "ui/views/view_snapshot.h"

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
  std::atomic<bool> liveUpdateInCycle{false};  // live update is using the target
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
  // The firmware file the Binary File view shows.
  CFileMng &LoadedFile() { return loadedFile_; }
  cErrLog &Log() { return log_; }
  // Held shared by a worker for each use of the probe link, and exclusively while the link is
  // replaced, so that no worker is inside the old link when it goes.
  std::shared_mutex &LinkLifetime() { return linkLifetime_; }
  // Held by every writer into a view buffer, by the cell formatting and while a view is rebuilt.
  std::recursive_mutex &DisplayLock() { return displayLock_; }
  // What the window shows, for the workers.
  ViewSnapshotBox &Snapshot() { return snapshot_; }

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
  std::shared_mutex linkLifetime_;
  std::recursive_mutex displayLock_;
  ViewSnapshotBox snapshot_;
  CIniFile ini_;
  VortinDBG target_;
  CFileMng loadedFile_;
};
