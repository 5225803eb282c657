// The connection-watch worker: while a target is connected and nothing else uses it, it checks the
// device ID every 400 ms. When the target stops answering it marks the connection lost, logs why,
// and asks the window to disconnect; the window does that on its own thread, since only it may
// replace the probe link.
#pragma once

#include <atomic>

#include "common/worker_loop.h"
#include "session/app_context.h"
#include "ui/window_state.h"

class ConnectionWatch {
 public:
  class Host {
   public:
    virtual ~Host() = default;
    // Posted to the window: disconnect, and show the Device Memory tab unless quiet.
    virtual void ConnectionLost() = 0;
  };

  ConnectionWatch(Host &host, AppContext &context, WindowState &state);
  ~ConnectionWatch() { Stop(); }
  ConnectionWatch(const ConnectionWatch &) = delete;
  ConnectionWatch &operator=(const ConnectionWatch &) = delete;

  void Start();
  bool Started() const { return loop_.Started(); }
  void Stop() { loop_.Stop(); }
  // One check at once, on the caller's thread; false when the connection was found lost.
  bool Check();
  // Waits, at most about two seconds, for a check in progress to end. A command marks the target busy
  // first, so no new check begins while it waits.
  void WaitUntilIdle() const;

 private:
  bool StandsBack();

  Host &host_;
  AppContext &context_;
  WindowState &state_;
  WorkerLoop loop_;
  std::atomic<bool> inCheck_{false};
};
