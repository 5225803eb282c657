// The SWV viewer's reader: a thread that drains the probe's trace buffer every 100 ms while the
// capture runs and hands what it decoded to the viewer. It never touches the window: the viewer's
// events are posted from this thread, and a lost capture is announced, not closed here.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>

class SwvCapture;

class SwvReader {
 public:
  struct Events {
    std::function<void(std::string)> text;  // decoded text to append
    std::function<void()> status;           // the counts and flags may have changed
    std::function<void()> lost;             // the capture failed; the reader has stopped
  };

  // link: held shared around each use of the probe link, so that it is not replaced meanwhile.
  SwvReader(SwvCapture &capture, std::shared_mutex &link, Events events);
  ~SwvReader();
  SwvReader(const SwvReader &) = delete;
  SwvReader &operator=(const SwvReader &) = delete;

  // Starts the thread when there is none (or the last one ended), else lets it read again.
  void Start();
  // Returns once the reader is between two reads, and keeps it there until Resume.
  void Pause();
  void Resume();
  // Ends the thread and waits for it.
  void Stop();
  bool Exists() const { return thread_.joinable(); }

 private:
  void Loop();

  SwvCapture &capture_;
  std::shared_mutex &link_;
  Events events_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool paused_ = false;
  bool stop_ = false;
  bool reading_ = false;
  bool ended_ = false;
  std::thread thread_;
};
