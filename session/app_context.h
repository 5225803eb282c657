// What a run of the program holds, shared by every front end and free of Qt: the folders, the
// settings file and its "Settings" section, the target-access object with the lock that keeps
// its probe link alive while a worker uses it, the loaded firmware file, the flags the core
// reads, the connection flow, the external loader list, the loader engine, the option-byte engine,
// the flash writer and the display lock, the program options and the commands both front ends run.
#pragma once

#include <atomic>
#include <mutex>
#include <shared_mutex>

#include "common/ini_file.h"
#include "common/user_interface.h"
#include "common/window_hooks.h"
#include "files/file_mng.h"
#include "flash/flash_writer.h"
#include "flash/program_file.h"
#include "flash/program_options.h"
#include "flash/protection_removal.h"
#include "loader/external_loader_list.h"
#include "loader/loader_engine.h"
#include "optionbytes/option_bytes.h"
#include "probe/err_log.h"
#include "probe/swv_capture.h"
#include "session/app_paths.h"
#include "session/compare_command.h"
#include "session/connect_flow.h"
#include "session/device_reads.h"
#include "session/file_commands.h"
#include "session/flash_commands.h"
#include "session/settings_section.h"
#include "target/vortin_dbg.h"

// Flags that the core, the front end and its workers share. The quiet flag is not among them:
// the user interface keeps it, and everyone reads it there (UserInterface::IsQuiet).
struct SessionFlags {
  std::atomic<bool> targetBusy{false};  // a command uses the target: the workers stand back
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
  SessionFlags &Flags() { return flags_; }
  CIniFile &Ini() { return ini_; }
  VortinDBG &Target() { return target_; }
  // The loaded firmware file.
  CFileMng &LoadedFile() { return loadedFile_; }
  // Open file and Close file over the loaded file and the remembered path.
  FileCommands &Files() { return files_; }
  // The two comparisons, with the second file of the last comparison of two files.
  CompareCommands &Comparisons() { return comparisons_; }
  cErrLog &Log() { return log_; }
  // The external loaders the user selected, as restored from the settings.
  ExternalLoaderList &ExternalLoaders() { return externalLoaders_; }
  // The one loader engine, over the target, the hooks and the external loader list.
  LoaderEngine &Loader() { return loader_; }
  // The option-byte engine over the target.
  OptionBytes &Options() { return options_; }
  // Writes any range or value by the way its memory takes it.
  FlashWriter &Writer() { return writer_; }
  // Lifts protection before programming, and keeps what it lifted.
  ProtectionRemoval &Protection() { return protection_; }
  // Programs the loaded file and checks it.
  FileProgrammer &Programmer() { return programmer_; }
  // The erase, blank check, checksum and protection commands.
  FlashCommands &Flash() { return flashCommands_; }
  // The program dialog's options that outlive it.
  ProgramOptions &ProgramSettings() { return programOptions_; }
  // The SWO printf capture over the target's trace units.
  SwvCapture &Swv() { return swv_; }
  // Where the Device Memory view's reads go: the probe or an external loader.
  DeviceReads &DeviceMemoryReads() { return deviceReads_; }
  // Held by every writer into a view buffer and by every loader operation.
  std::recursive_mutex &DisplayLock() { return displayLock_; }
  // Held shared by a worker for each use of the probe link, and exclusively while the link is
  // replaced, so that no worker is inside the old link when it goes.
  std::shared_mutex &LinkLifetime() { return linkLifetime_; }

  // Connect, Disconnect and the check every target command runs first.
  ConnectFlow &Connection() { return connection_; }
  // What the layers below ask of the front end; the connection flow answers.
  WindowHooks &Hooks() { return connection_; }
  // The front end that shows what the connection flow changes; nullptr for none.
  void AttachWindow(ConnectionWindow *window) { connection_.SetWindow(window); }

  // Creates the settings folder, reads the "Settings" section and applies its connection keys.
  void LoadSettings();
  // The section as loaded; the front end keeps its own keys in it.
  SettingsSection &Settings() { return settings_; }
  // Writes the section with the connection settings in use; false when the settings folder
  // could not be made at start or the file could not be written.
  bool SaveSettings();
  // False when the settings folder could not be made; the program then goes on without saving.
  bool SettingsFolderReady() const { return settingsFolderReady_; }

 private:
  UserInterface &ui_;
  AppPaths paths_;
  cErrLog &log_;
  SessionFlags flags_;
  std::shared_mutex linkLifetime_;
  CIniFile ini_;
  SettingsSection settings_;
  bool settingsFolderReady_ = false;
  VortinDBG target_;
  CFileMng loadedFile_;
  ExternalLoaderList externalLoaders_;
  ConnectFlow connection_;
  std::recursive_mutex displayLock_;
  LoaderEngine loader_;
  DeviceReads deviceReads_;
  OptionBytes options_;
  FlashWriter writer_{target_, loader_, options_, ui_};
  ProtectionRemoval protection_{target_, options_, ui_};
  FileProgrammer programmer_{target_, loader_, options_, protection_, ui_};
  ProgramOptions programOptions_;
  SwvCapture swv_{[this]() -> DbgDev & { return target_.Probe(); },
                  [this](std::uint32_t address, std::uint32_t value) { return target_.WriteTargetWord(address, value); },
                  [this](std::uint32_t address) { return target_.ReadTargetWord(address); }};
  FileCommands files_;
  CompareCommands comparisons_{*this};
  FlashCommands flashCommands_{*this};
};
