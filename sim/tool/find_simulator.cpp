#include "sim/tool/find_simulator.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <system_error>
#include <vector>

#include "sim/control/control_client.h"
#include "sim/control/control_socket_folder.h"

namespace sim {

bool ParsePid(const char *text, int &pid) {
  char *end = nullptr;
  errno = 0;
  const long value = std::strtol(text, &end, 10);
  if (errno || !end || end == text || *end || value <= 0 || value > 0x3FFFFFFF) return false;
  pid = static_cast<int>(value);
  return true;
}

std::string ProcessName(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(in, name);
  return name;
}

bool CheckControlFolder(const std::filesystem::path &folder, std::string &error) {
  std::error_code ec;
  if (!std::filesystem::exists(folder, ec)) {
    error = "no simulator process is running (there is no control folder " + folder.string() + ")";
    return false;
  }
  return PrepareControlFolder(folder, false, error);
}

bool ChooseSimulator(const std::filesystem::path &folder, int pid, std::filesystem::path &socket, std::string &error) {
  std::error_code ec;
  if (pid) {
    socket = ControlSocketPath(folder, pid);
    if (ProcessAlive(pid) && std::filesystem::exists(socket, ec)) return true;
    error = "no simulator in process " + std::to_string(pid);
    return false;
  }
  const std::vector<SimulatorSocket> running = FindSimulators(folder);
  if (running.size() == 1) {
    socket = running.front().path;
    return true;
  }
  if (running.empty()) {
    error = "no simulator process is running";
    return false;
  }
  error = "several simulator processes are running; choose one with --pid:";
  for (const SimulatorSocket &s : running) error += "\n  " + std::to_string(s.pid) + " " + ProcessName(s.pid);
  return false;
}

}  // namespace sim
