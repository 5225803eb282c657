// Which running simulator a tool talks to: the control folder checked, then the simulator in the
// process the user named, or the only one running there. Shared by vortin-sim and VortinUpgrade so
// that both find and refuse alike.
#pragma once

#include <filesystem>
#include <string>

namespace sim {

// A process id as --pid takes it: a positive decimal number.
bool ParsePid(const char *text, int &pid);

// The process's program name as the system shows it (empty when it has gone).
std::string ProcessName(int pid);

// The folder exists and is fit to hold control sockets; false with a message for the user.
bool CheckControlFolder(const std::filesystem::path &folder, std::string &error);

// The control socket of the simulator in process pid, or with pid 0 of the only simulator running.
// false with a message: none running, none in that process, or several (listed with their process ids).
bool ChooseSimulator(const std::filesystem::path &folder, int pid, std::filesystem::path &socket, std::string &error);

}  // namespace sim
