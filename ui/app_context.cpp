/*
 * Sets up the program-wide objects and finds the running executable, falling back to the current
 * directory when its link cannot be read.
 */
#include "ui/app_context.h"

#include <system_error>

// The paths argument is moved from, so later initialisers read paths_, which is declared before
// ini_ and target_.
AppContext::AppContext(UserInterface &ui, AppPaths paths, cErrLog &log)
    : ui_(ui), paths_(std::move(paths)), log_(log), ini_(paths_.SettingsFile()),
      target_(ui, paths_.programFolder, log),
      loadedFile_(ui) {}

std::filesystem::path AppContext::RunningProgramFile() {
  std::error_code error;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : exe;
}

std::filesystem::path AppContext::RunningProgramFolder() {
  const std::filesystem::path exe = RunningProgramFile();
  if (!exe.empty()) return exe.parent_path();
  std::error_code error;
  return std::filesystem::current_path(error);
}
