#include "common/worker_loop.h"

void WorkerLoop::Start(Round round) {
  if (running_) return;
  round_ = std::move(round);
  running_ = true;
  thread_ = std::jthread([this](std::stop_token stop) { Run(stop); });
}

void WorkerLoop::Wake() {
  {
    std::lock_guard lock(mutex_);
    woken_ = true;
  }
  wake_.notify_all();
}

void WorkerLoop::Stop() {
  if (!thread_.joinable()) return;
  thread_.request_stop();
  wake_.notify_all();
  thread_.join();
  running_ = false;
}

void WorkerLoop::Run(std::stop_token stop) {
  while (!stop.stop_requested()) {
    idle_ = false;
    const std::chrono::milliseconds pause = round_();
    idle_ = true;
    std::unique_lock lock(mutex_);
    if (pause == kUntilWoken) {
      wake_.wait(lock, stop, [&] { return woken_; });
    } else if (pause.count() > 0) {
      wake_.wait_for(lock, stop, pause, [&] { return woken_; });
    }
    woken_ = false;
  }
}
