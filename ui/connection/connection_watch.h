// The connection-watch worker: while a target is connected and nothing else uses it, it checks the
// device ID every 400 ms. When the target stops answering it marks the connection lost, logs why,
// and asks the window to disconnect; the window does that on its own thread, since only it may
// replace the probe link.
#pragma once

#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <thread>

#include "ui/app_context.h"

class ConnectionWatch {
 public:
  class Host {
   public:
    virtual ~Host() = default;
    // Posted to the window: disconnect, and show the Device Memory tab unless quiet.
    virtual void ConnectionLost() = 0;
  };

  ConnectionWatch(Host &host, AppContext &context);
  ~ConnectionWatch();
  ConnectionWatch(const ConnectionWatch &) = delete;
  ConnectionWatch &operator=(const ConnectionWatch &) = delete;

  void Start();
  bool Started() const { return thread_.joinable(); }
  void Stop();
  // One check at once, on the caller's thread; false when the connection was found lost.
  bool Check();

 private:
  void Run(std::stop_token stop);

  Host &host_;
  AppContext &context_;
  std::mutex sleepMutex_;
  std::condition_variable_any wake_;
  std::jthread thread_;
};
