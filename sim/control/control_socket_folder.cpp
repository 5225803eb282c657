/*
 * Finds, checks and lists the per-user folder of control sockets, and tells live sockets from dead
 * ones. A server prepares the folder, builds its own path from its process id, then walks the
 * listed sockets and tests their process and listener to decide which to remove. Nothing here
 * keeps state; the file system is asked afresh on each call.
 */
#include "sim/control/control_socket_folder.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace sim {

std::filesystem::path DefaultControlFolder() {
  const char *runtime = std::getenv("XDG_RUNTIME_DIR");
  // A variable that is set but empty counts as unset.
  if (runtime && *runtime) return std::filesystem::path(runtime) / "vortin-sim";
  return std::filesystem::path("/tmp") / ("vortin-sim-" + std::to_string(geteuid()));
}

bool PrepareControlFolder(const std::filesystem::path &folder, bool create, std::string &error) {
  struct stat st {};
  // lstat does not follow links, so a link to a folder fails the S_ISDIR check below.
  if (lstat(folder.c_str(), &st) != 0) {
    if (errno != ENOENT || !create) {
      error = "the control folder " + folder.string() + " cannot be used: " + std::strerror(errno);
      return false;
    }
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
      error = "cannot create the control folder " + folder.string() + ": " + std::strerror(errno);
      return false;
    }
    // Checked again below: someone else may have made it first.
    if (lstat(folder.c_str(), &st) != 0) {
      error = "the control folder " + folder.string() + " cannot be used: " + std::strerror(errno);
      return false;
    }
  }
  if (!S_ISDIR(st.st_mode)) {
    error = "the control folder " + folder.string() + " is not a folder (a link or a file); refused";
    return false;
  }
  if (st.st_uid != geteuid()) {
    error = "the control folder " + folder.string() + " belongs to another user; refused";
    return false;
  }
  // Mode 0750 leaves 050 after the mask and is refused; 0700 leaves 0.
  if (st.st_mode & 077) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%03o", static_cast<unsigned>(st.st_mode & 0777));
    error = "the control folder " + folder.string() + " is open to other users (mode " + mode + "); refused";
    return false;
  }
  return true;
}

std::filesystem::path ControlSocketPath(const std::filesystem::path &folder, int pid) {
  return folder / (std::to_string(pid) + ".sock");
}

// Signal 0 tests for existence without sending anything, and EPERM means the process exists under
// another user. Zero and negative ids would address process groups.
bool ProcessAlive(int pid) { return pid > 0 && (kill(pid, 0) == 0 || errno == EPERM); }

// A missing or unreadable folder gives an empty list, not an error.
std::vector<SimulatorSocket> SocketsInFolder(const std::filesystem::path &folder) {
  std::vector<SimulatorSocket> sockets;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // Six characters are ".sock" and at least one digit.
    if (name.size() < 6 || !name.ends_with(".sock")) continue;
    const std::string digits = name.substr(0, name.size() - 5);
    // Ten digits are enough for INT_MAX and cannot overflow atoll; 9999999999 gets through here
    // and falls to the range check below.
    if (digits.size() > 10 || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
      continue;
    const long long pid = std::atoll(digits.c_str());
    if (pid <= 0 || pid > INT_MAX) continue;
    sockets.push_back({static_cast<int>(pid), it->path()});
  }
  std::sort(sockets.begin(), sockets.end(),
            [](const SimulatorSocket &a, const SimulatorSocket &b) { return a.pid < b.pid; });
  return sockets;
}

// One byte is kept for the terminating null.
std::size_t MaxSocketPathLength() { return sizeof(sockaddr_un::sun_path) - 1; }

// Connects without blocking and hangs up at once. Failures that prove nothing give kUnknown, so a
// caller does not delete a socket on a guess.
SocketState ProbeSocket(const std::filesystem::path &path) {
  const std::string text = path.string();
  if (text.size() > MaxSocketPathLength()) return SocketState::kUnknown;
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return SocketState::kUnknown;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  const int r = connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address);
  // Saved before close, which may change errno.
  const int err = errno;
  close(fd);
  if (r == 0) return SocketState::kListening;
  if (err == ECONNREFUSED || err == ENOENT) return SocketState::kDead;
  return err == EAGAIN ? SocketState::kListening : SocketState::kUnknown;  // EAGAIN: its backlog is full
}

}  // namespace sim
