// The thread of one background worker: started once on first need, it runs a round of work at a
// time and sleeps between rounds until the round's pause is over, it is woken, or it is stopped.
// Stopping wakes it and waits for it, so no worker outlives what it works on.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>

class WorkerLoop {
 public:
  // A round returns how long to sleep before the next one; kUntilWoken sleeps until Wake or Stop.
  static constexpr std::chrono::milliseconds kUntilWoken{-1};
  using Round = std::function<std::chrono::milliseconds()>;

  WorkerLoop() = default;
  ~WorkerLoop() { Stop(); }
  WorkerLoop(const WorkerLoop &) = delete;
  WorkerLoop &operator=(const WorkerLoop &) = delete;

  // Starts the thread; while it runs, later calls do nothing (after a Stop, it starts anew).
  // Only the owner's thread starts and stops it, never from inside a round.
  void Start(Round round);
  // Between Start and Stop.
  bool Started() const { return running_.load(); }
  // Ends the current sleep at once; a wake during a round skips the next sleep.
  void Wake();
  // Asks the thread to end after its round and waits for it. Not from inside a round.
  void Stop();
  // True while no round runs. A round marks itself busy before it looks at anything, so a caller
  // that changed a flag and then sees the loop idle knows the next round will see the flag.
  bool Idle() const { return idle_.load(); }

 private:
  void Run(std::stop_token stop);

  Round round_;
  std::mutex mutex_;
  std::condition_variable_any wake_;
  bool woken_ = false;
  std::atomic<bool> idle_{true};
  std::atomic<bool> running_{false};
  std::jthread thread_;
};
