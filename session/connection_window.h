// What the connection flow changes in the front end: the device information, the status line, the
// device view, the commands it enables, and the live update it pauses. A front end without one of
// these leaves its call empty.
#pragma once

#include <string>

class ConnectionWindow {
 public:
  virtual ~ConnectionWindow() = default;

  enum InfoRow { kDevice = 0, kDeviceId = 1, kRevisionId = 2, kFlashSize = 3 };
  virtual void SetDeviceInfo(InfoRow, const std::string &) {}
  virtual void SetConnectionText(const std::string &) {}
  virtual void SetDeviceText(const std::string &) {}
  virtual void SetCoreText(const std::string &) {}
  // The connection is reset: the views of the target go (the External memory tab, and a comparison
  // that involves device memory), and no external loader stays selected.
  virtual void EndTargetViews() {}
  // Back to the Device Memory view without data: its title, tab text and the placeholder grid.
  virtual void ShowDeviceViewInvalid(bool /*showPlaceholder*/) {}
  virtual void EnableBankErase(bool) {}
  virtual void EnableLiveUpdateBox(bool) {}
  virtual void PauseLiveUpdate() {}
  virtual void ResumeLiveUpdate() {}
  // A connection is made: the connection watch starts (once).
  virtual void StartWorkers() {}
};
