// The other end of the control channel, for vortin-sim and the tests: connects to a simulator's
// control socket, sends one request line and reads the framed reply.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "sim/control/control_socket_folder.h"

namespace sim {

struct ControlReply {
  bool ok = false;  // false: the simulator answered an error
  std::string text;
};

class ControlClient {
 public:
  ControlClient() = default;
  ~ControlClient();
  ControlClient(const ControlClient &) = delete;
  ControlClient &operator=(const ControlClient &) = delete;

  // Connects and checks that the server runs as this user.
  bool Connect(const std::filesystem::path &socket, std::string &error);
  // One request (a line without '\n'); false when the connection fails or the reply does not come
  // within the time-out.
  bool Request(const std::string &request, ControlReply &reply, std::string &error,
               std::chrono::milliseconds timeout = std::chrono::seconds(30));
  void Close();

 private:
  bool ReadReply(ControlReply &reply, std::string &error, std::chrono::steady_clock::time_point deadline);

  int fd_ = -1;
  std::string buffer_;
};

// The simulator processes whose sockets in the folder answer, by process id.
std::vector<SimulatorSocket> FindSimulators(const std::filesystem::path &folder);

}  // namespace sim
