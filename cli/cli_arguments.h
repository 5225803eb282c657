// The command line of Vortin_CLI: options anywhere before or after the subcommand, the subcommand
// and its operands. Parsing only: nothing here touches a probe.
#pragma once

#include <optional>
#include <string>
#include <vector>

enum class CliCommand {
  kHelp,
  kVersion,
  kList,
  kInfo,
  kRead,
  kWrite,
  kProgram,
  kVerify,
  kErase,
  kBlankCheck,
  kChecksum,
  kOptionBytes,
  kReset,
  kHalt,
  kRun,
};

struct CliOptions {
  std::string probe;              // a serial, or an index among the probes; empty: the first
  std::optional<int> interface;   // SWD or JTAG
  std::optional<int> khz;         // the clock asked for
  std::optional<int> mode;        // normal, under reset, hot plug
  std::optional<int> resetMode;   // hardware, software, core
  std::optional<int> accessPort;
  std::vector<std::string> externalLoaders;
  std::string settings;  // a settings file to read and write back; none by default
  bool yes = false;      // every question counts as answered OK
  bool quiet = false;    // no log lines on standard error, only errors
  bool json = false;     // one JSON object per command on standard output
  bool verify = false;
  bool verifyWhile = false;
  bool skipErase = false;
  bool run = false;  // reset and run the target after programming
};

struct CliRequest {
  CliCommand command = CliCommand::kHelp;
  CliOptions options;
  std::vector<std::string> operands;
  std::string error;  // a usage error; empty when the line is understood
};

CliRequest ParseArguments(const std::vector<std::string> &arguments);
std::string HelpText();
