#include "session/app_paths.h"

#include <cstdlib>
#include <system_error>

AppPaths AppPaths::ForRunningProgram() { return AppPaths{RunningProgramFolder(), UserSettingsFolder()}; }

std::filesystem::path UserSettingsFolder() {
  const char *home = std::getenv("HOME");
  std::filesystem::path base;
  if (home && *home) {
    base = home;
  } else {
    // No home folder (a stripped-down service environment): the settings go under the current
    // directory rather than under the file system's root.
    std::error_code error;
    base = std::filesystem::current_path(error);
    if (error) base = ".";
  }
  return base / "Quarvex" / "Dravil";
}

std::filesystem::path RunningProgramFile() {
  std::error_code error;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : exe;
}

std::filesystem::path RunningProgramFolder() {
  const std::filesystem::path exe = RunningProgramFile();
  if (!exe.empty()) return exe.parent_path();
  std::error_code error;
  return std::filesystem::current_path(error);
}

bool CreateSettingsFolder(const std::filesystem::path &folder) {
  std::error_code error;
  for (const std::filesystem::path &level : {folder.parent_path(), folder}) {
    std::filesystem::create_directory(level, error);
    if (error) return false;
  }
  return std::filesystem::is_directory(folder, error);
}
