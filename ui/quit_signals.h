// Ends the program through its normal shut-down when it is asked to stop by a signal (SIGTERM,
// SIGINT, SIGHUP): the handler only writes a byte into a pipe, and the window's thread, woken by
// the pipe, does the rest.
#pragma once

#include <QObject>
#include <functional>

class QSocketNotifier;

class QuitOnSignals : public QObject {
  Q_OBJECT

 public:
  // quit runs on the window's thread once for each signal that arrives.
  explicit QuitOnSignals(std::function<void(int signal)> quit, QObject *parent = nullptr);
  ~QuitOnSignals() override;

  bool Installed() const { return notifier_ != nullptr; }

 private:
  std::function<void(int)> quit_;
  QSocketNotifier *notifier_ = nullptr;
};
