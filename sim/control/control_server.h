// The control channel that lets vortin-sim reach the simulator inside another process: a Unix
// domain stream socket in the user's control folder, served by one thread.
//
// Wire form: a request is one line of text ending in '\n'; the reply is a header line
// "OK <n>\n" or "ERR <n>\n" followed by exactly n bytes of text. A connection may carry several
// requests, one after the other.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace sim {

// A handler's reply that starts with this is an error (sent as ERR, without the prefix).
inline constexpr const char kControlErrorPrefix[] = "error: ";

struct ControlServerOptions {
  std::filesystem::path folder;  // empty: DefaultControlFolder()
  // A connection that has not completed its request (or taken its reply) by then is closed.
  std::chrono::milliseconds requestTimeout{5000};
  std::size_t maxRequestBytes = 4096;
  std::size_t maxConnections = 16;
};

class ControlServer {
 public:
  using Handler = std::function<std::string(const std::string &request)>;

  ControlServer();
  ~ControlServer();  // stops the thread and removes the socket
  ControlServer(const ControlServer &) = delete;
  ControlServer &operator=(const ControlServer &) = delete;

  // Creates the socket <folder>/<pid>.sock (the folder mode 0700, the socket 0600), removing the
  // sockets of processes that are gone, and starts serving. Requests from other users are refused.
  bool Start(const ControlServerOptions &options, Handler handler, std::string &error);
  void Stop();
  bool Running() const;
  std::filesystem::path SocketPath() const;

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace sim
