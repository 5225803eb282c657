// The subcommands of Vortin_CLI over the session, as the window's commands run them: each one
// connects with the options of the command line, calls the session's command, and turns what
// happened into an exit code and the JSON report's fields.
#pragma once

#include "cli/cli_arguments.h"
#include "cli/json_report.h"
#include "cli/terminal_user_interface.h"

class AppContext;

// The exit code; report receives the command's fields.
int RunCliCommand(const CliRequest &request, AppContext &context, TerminalUserInterface &ui, JsonReport &report);

// "0,2-4" as the numbers 0, 2, 3 and 4; false for anything else.
bool ParseSectorList(const std::string &text, std::vector<std::uint32_t> &numbers);
