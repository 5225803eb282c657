// Where the program's files are: the folder of the running executable (the probe driver library
// and the loader folders lie beside it) and the user's settings folder (Settings.ini, Log.txt and
// the probe's logs).
#pragma once

#include <filesystem>

struct AppPaths {
  std::filesystem::path programFolder;
  std::filesystem::path settingsFolder;

  std::filesystem::path SettingsFile() const { return settingsFolder / "Settings.ini"; }
  std::filesystem::path LogFile() const { return settingsFolder / "Log.txt"; }

  // The running program's folder and the settings folder under the user's home folder.
  static AppPaths ForRunningProgram();
};

// $HOME/Quarvex/Dravil; without a home folder, the same under the current folder.
std::filesystem::path UserSettingsFolder();

// The running executable, from /proc/self/exe; empty when it cannot be read.
std::filesystem::path RunningProgramFile();
// Its folder; the current folder when the executable cannot be found.
std::filesystem::path RunningProgramFolder();

// Creates the settings folder and its parent where missing (the two levels of our own: a
// missing home folder is not ours to make); false when it is not there afterwards.
bool CreateSettingsFolder(const std::filesystem::path &folder);
