#include "session/swv_reader.h"

#include "probe/swv_capture.h"

namespace {

constexpr auto kReadPeriod = std::chrono::milliseconds(100);
constexpr auto kPausedPeriod = std::chrono::milliseconds(500);

}  // namespace

SwvReader::SwvReader(SwvCapture &capture, std::shared_mutex &link, Events events)
    : capture_(capture), link_(link), events_(std::move(events)) {}

SwvReader::~SwvReader() { Stop(); }

void SwvReader::Start() {
  std::unique_lock lock(mutex_);
  if (thread_.joinable() && !ended_) {
    paused_ = false;
    changed_.notify_all();
    return;
  }
  lock.unlock();
  Stop();  // a thread that ended after a lost capture
  lock.lock();
  paused_ = stop_ = reading_ = ended_ = false;
  thread_ = std::thread([this] { Loop(); });
}

void SwvReader::Pause() {
  std::unique_lock lock(mutex_);
  paused_ = true;
  changed_.wait(lock, [this] { return !reading_; });
}

void SwvReader::Resume() {
  std::lock_guard lock(mutex_);
  paused_ = false;
  changed_.notify_all();
}

void SwvReader::Stop() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
    changed_.notify_all();
  }
  if (thread_.joinable()) thread_.join();
}

void SwvReader::Loop() {
  std::unique_lock lock(mutex_);
  while (!stop_) {
    if (paused_) {
      changed_.wait_for(lock, kPausedPeriod, [this] { return stop_ || !paused_; });
      continue;
    }
    reading_ = true;
    lock.unlock();
    int rc = 0;
    std::string text;
    {
      std::shared_lock link(link_);
      rc = capture_.DecodeSwv();
      text = capture_.TakeText();
    }
    lock.lock();
    reading_ = false;
    changed_.notify_all();
    lock.unlock();
    if (!text.empty() && events_.text) events_.text(std::move(text));
    if (events_.status) events_.status();
    if (rc != 0) {
      lock.lock();
      ended_ = true;
      lock.unlock();
      if (events_.lost) events_.lost();
      return;
    }
    lock.lock();
    changed_.wait_for(lock, kReadPeriod, [this] { return stop_; });
  }
  ended_ = true;
}
