// The window side of the core's upward interface: log lines and boxes, the waiting panel, the
// program dialog's status, and the event pump. Callable from any thread: a worker's line is carried
// to the window's thread, and a worker never gets a box.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <functional>
#include <string>

#include "common/presenting_user_interface.h"

class LogPanel;
class WaitingPanel;
class QWidget;

class QtUserInterface : public QObject, public PresentingUserInterface {
  Q_OBJECT

 public:
  // Shows one box and answers it: true for OK. Tests put their own in place of the real boxes.
  using BoxPresenter = std::function<bool(const std::string &text, const std::string &caption, BoxIcon icon,
                                          bool question)>;

  QtUserInterface();

  // The window's parts; until they are attached, lines and panels go nowhere.
  void Attach(QWidget *window, LogPanel *log, WaitingPanel *panel);
  void SetBoxPresenter(BoxPresenter presenter) { presenter_ = std::move(presenter); }
  void SetProgramSinks(std::function<void(const std::string &)> status, std::function<void(int)> progress);

  void ShowWaitingPanel(std::string_view text, bool animate, int step) override;
  bool UpdateWaitingPanel(std::string_view text, int percent) override;
  void HideWaitingPanel() override;
  void SetProgramStatus(std::string_view text) override;
  void SetProgramProgress(int percent) override;
  void PumpMessages() override;

  // Set while a memory view's cell provider runs: pumping then would re-enter it.
  void SetCellProviderRunning(bool running) { cellProviderRunning_ = running; }

 protected:
  // Boxes only on the window's thread; a worker's line is carried there.
  bool MayShowBoxes() const override { return OnUiThread(); }
  void PresentLine(std::string_view text, int kind, bool popup) override;
  bool PresentBox(std::string_view text, std::string_view caption, BoxIcon icon, bool question) override;

 private:
  bool OnUiThread() const;
  QWidget *window_ = nullptr;
  LogPanel *log_ = nullptr;
  WaitingPanel *panel_ = nullptr;
  BoxPresenter presenter_;
  std::function<void(const std::string &)> programStatus_;
  std::function<void(int)> programProgress_;
  QElapsedTimer sincePump_;
  bool cellProviderRunning_ = false;
};
