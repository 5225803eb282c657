// What the connection flow changes in the window, so that the flow itself needs no Qt.
#pragma once

#include <string>

class ConnectionWindow {
 public:
  virtual ~ConnectionWindow() = default;

  enum InfoRow { kDevice = 0, kDeviceId = 1, kRevisionId = 2, kFlashSize = 3 };
  virtual void SetDeviceInfo(InfoRow row, const std::string &text) = 0;
  virtual void SetConnectionText(const std::string &text) = 0;
  virtual void SetDeviceText(const std::string &text) = 0;
  virtual void SetCoreText(const std::string &text) = 0;
  // Back to the Device Memory view without data: its title, tab text and the placeholder grid.
  virtual void ShowDeviceViewInvalid(bool showPlaceholder) = 0;
  virtual void EnableBankErase(bool enable) = 0;
  virtual void EnableLiveUpdateBox(bool enable) = 0;
  virtual void PauseLiveUpdate() = 0;
  virtual void ResumeLiveUpdate() = 0;
  // A connection is made: the connection watch starts (once).
  virtual void StartWorkers() {}
};
