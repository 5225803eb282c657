// Where the control sockets live: one folder per user, open to nobody else, holding one socket per
// simulator process named by its process id. Shared by the server in the library and the client in
// vortin-sim, so that both apply the same rules.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace sim {

// $XDG_RUNTIME_DIR/vortin-sim when that is set, else /tmp/vortin-sim-<uid>.
std::filesystem::path DefaultControlFolder();

// Checks the folder: a real folder (not a link), owned by this user, closed to group and others.
// With create, a missing folder is made with mode 0700 (its parent must exist).
bool PrepareControlFolder(const std::filesystem::path &folder, bool create, std::string &error);

std::filesystem::path ControlSocketPath(const std::filesystem::path &folder, int pid);

bool ProcessAlive(int pid);

struct SimulatorSocket {
  int pid = 0;
  std::filesystem::path path;
};
// The "<pid>.sock" entries of the folder, by process id, whatever their state.
std::vector<SimulatorSocket> SocketsInFolder(const std::filesystem::path &folder);

// Whether something listens on the socket (a refused connection means its server is gone).
enum class SocketState { kListening, kDead, kUnknown };
SocketState ProbeSocket(const std::filesystem::path &path);

// The longest socket path the system takes.
std::size_t MaxSocketPathLength();

}  // namespace sim
