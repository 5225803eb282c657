// Vortin_CLI: the command-line tool over the same core as the window, for scripts and production
// lines. One subcommand per job; lines and progress on standard error, results on standard output.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "cli/cli_arguments.h"
#include "cli/cli_commands.h"
#include "cli/exit_codes.h"
#include "cli/json_report.h"
#include "cli/terminal_user_interface.h"
#include "common/file_version.h"
#include "session/app_context.h"
#include "session/app_paths.h"

// The version the About box of the window reads from this file.
DRAVIL_FILE_VERSION(DRAVIL_VERSION_MAJOR, DRAVIL_VERSION_MINOR, DRAVIL_VERSION_PATCH, 0);

namespace {

const char *CommandName(const std::vector<std::string> &arguments) {
  static const char *const kNames[] = {"list", "info", "read", "write", "program", "verify", "erase",
                                       "blank-check", "checksum", "ob", "reset", "halt", "run"};
  for (const std::string &a : arguments) {
    for (const char *name : kNames) {
      if (a == name) return name;
    }
  }
  return "help";
}

// A folder of the run's own for the probe's logs, gone at exit: nothing of the user's is read or
// written.
class RunFolder {
 public:
  RunFolder() {
    std::error_code error;
    std::string pattern = (std::filesystem::temp_directory_path(error) / "vortin-cli-XXXXXX").string();
    if (mkdtemp(pattern.data())) path_ = pattern;
  }
  ~RunFolder() {
    std::error_code error;
    if (!path_.empty()) std::filesystem::remove_all(path_, error);
  }
  const std::filesystem::path &Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace

int main(int argc, char **argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  const CliRequest request = ParseArguments(arguments);
  if (!request.error.empty()) {
    std::fprintf(stderr, "Vortin_CLI: %s\nTry 'Vortin_CLI --help'.\n", request.error.c_str());
    return exit_code::kUsage;
  }
  if (request.command == CliCommand::kHelp) {
    std::fputs(HelpText().c_str(), stdout);
    return exit_code::kOk;
  }
  if (request.command == CliCommand::kVersion) {
    std::printf("Vortin_CLI %d.%d.%d\n", DRAVIL_VERSION_MAJOR, DRAVIL_VERSION_MINOR, DRAVIL_VERSION_PATCH);
    return exit_code::kOk;
  }

  const bool terminal = isatty(STDERR_FILENO) && isatty(STDIN_FILENO);
  TerminalUserInterface ui(stderr, stdin, terminal, request.options.yes, request.options.quiet);
  RunFolder folder;
  // A settings file named on the command line is worked on as the run's own copy, and put back
  // whole at the end: the window's format, and a run that fails midway leaves the file as it was.
  const std::filesystem::path settings = request.options.settings;
  std::error_code error;
  if (!settings.empty() && std::filesystem::exists(settings, error) &&
      !std::filesystem::copy_file(settings, folder.Path() / "Settings.ini", error)) {
    std::fprintf(stderr, "Vortin_CLI: can not read the settings file %s\n", settings.c_str());
    return exit_code::kFile;
  }
  AppContext context(ui, AppPaths{RunningProgramFolder(), folder.Path()});
  if (!settings.empty()) {
    context.LoadSettings();
    context.ExternalLoaders().RestoreExternalLoaders(context.Ini(), ui);
  }
  context.Connection().SetTraceLog(false);
  JsonReport report;
  const int code = RunCliCommand(request, context, ui, report);
  if (!settings.empty()) {
    const std::filesystem::path written = folder.Path() / "Settings.ini";
    const std::filesystem::path next = settings.string() + ".new";
    bool saved = context.SaveSettings() &&
                 std::filesystem::copy_file(written, next, std::filesystem::copy_options::overwrite_existing, error);
    if (saved) {
      std::filesystem::rename(next, settings, error);
      saved = !error;
    }
    if (!saved) ui.LogMessage("The settings file could not be written.", log_kind::kWarning, false);
  }
  if (request.options.json) std::printf("%s\n", report.Text(CommandName(arguments), code, ui.Errors()).c_str());
  return code;
}
