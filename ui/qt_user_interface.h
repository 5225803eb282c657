// The window side of the core's upward interface: log lines and boxes, the waiting panel, the
// program dialog's status, and the event pump. Callable from any thread: a worker's line is carried
// to the window's thread, and a worker never gets a box.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <atomic>
#include <functional>
#include <string>

#include "common/user_interface.h"

class LogPanel;
class WaitingPanel;
class QWidget;

class QtUserInterface : public QObject, public UserInterface {
  Q_OBJECT

 public:
  // Shows one box and answers it: true for OK. Tests put their own in place of the real boxes.
  using BoxPresenter = std::function<bool(const std::string &text, const std::string &caption, BoxIcon icon,
                                          bool question)>;

  QtUserInterface();
  // The process's quiet flag: while set, no box is shown.
  void BindQuiet(std::atomic<bool> &quiet) { quiet_ = &quiet; }

  // The window's parts; until they are attached, lines and panels go nowhere.
  void Attach(QWidget *window, LogPanel *log, WaitingPanel *panel);
  void SetBoxPresenter(BoxPresenter presenter) { presenter_ = std::move(presenter); }
  void SetProgramSinks(std::function<void(const std::string &)> status, std::function<void(int)> progress);

  void LogMessage(std::string_view text, int kind, bool popup) override;
  void ShowMessageBox(std::string_view text, std::string_view caption, BoxIcon icon, QuietRule rule) override;
  bool AskOkCancel(std::string_view text, std::string_view caption, BoxIcon icon, QuietRule rule) override;
  void ShowWaitingPanel(std::string_view text, bool animate, int step) override;
  bool UpdateWaitingPanel(std::string_view text, int percent) override;
  void HideWaitingPanel() override;
  void SetProgramStatus(std::string_view text) override;
  void SetProgramProgress(int percent) override;
  void PumpMessages() override;
  bool IsQuiet() const override { return quiet_->load(); }

  // Set while a memory view's cell provider runs: pumping then would re-enter it.
  void SetCellProviderRunning(bool running) { cellProviderRunning_ = running; }

 private:
  bool OnUiThread() const;
  bool Box(std::string_view text, std::string_view caption, BoxIcon icon, bool question);

  std::atomic<bool> ownQuiet_{false};
  std::atomic<bool> *quiet_ = &ownQuiet_;
  QWidget *window_ = nullptr;
  LogPanel *log_ = nullptr;
  WaitingPanel *panel_ = nullptr;
  BoxPresenter presenter_;
  std::function<void(const std::string &)> programStatus_;
  std::function<void(int)> programProgress_;
  QElapsedTimer sincePump_;
  bool cellProviderRunning_ = false;
};
