#include "ui/qt_user_interface.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QThread>

#include "ui/log_panel.h"
#include "ui/waiting_panel.h"

namespace {

// A tight loop that pumps on every step would spend its time in the event loop.
constexpr qint64 kPumpIntervalMs = 15;

QMessageBox::Icon IconOf(BoxIcon icon) {
  switch (icon) {
    case BoxIcon::kInformation: return QMessageBox::Information;
    case BoxIcon::kWarning: return QMessageBox::Warning;
    case BoxIcon::kError: return QMessageBox::Critical;
    case BoxIcon::kNone: break;
  }
  return QMessageBox::NoIcon;
}

}  // namespace

QtUserInterface::QtUserInterface() {
  // PumpMessages reads the elapsed time, which is undefined for a timer that was never started.
  sincePump_.start();
  presenter_ = [this](const std::string &text, const std::string &caption, BoxIcon icon, bool question) {
    // window_ is read when a box is shown, so a window attached after construction still becomes
    // its parent.
    QMessageBox box(IconOf(icon), QString::fromStdString(caption), QString::fromStdString(text),
                    question ? QMessageBox::Ok | QMessageBox::Cancel : QMessageBox::Ok, window_);
    return box.exec() == QMessageBox::Ok;
  };
}

void QtUserInterface::Attach(QWidget *window, LogPanel *log, WaitingPanel *panel) {
  window_ = window;
  log_ = log;
  panel_ = panel;
}

void QtUserInterface::SetProgramSinks(std::function<void(const std::string &)> status,
                                      std::function<void(int)> progress) {
  programStatus_ = std::move(status);
  programProgress_ = std::move(progress);
}

bool QtUserInterface::OnUiThread() const { return QThread::currentThread() == thread(); }

bool QtUserInterface::PresentBox(std::string_view text, std::string_view caption, BoxIcon icon, bool question) {
  return presenter_(std::string(text), std::string(caption.empty() ? "Dravil" : caption), icon, question);
}

void QtUserInterface::PresentLine(std::string_view text, int kind, bool) {
  if (!OnUiThread()) {
    QMetaObject::invokeMethod(
        this, [this, line = std::string(text), kind] { PresentLine(line, kind, false); }, Qt::QueuedConnection);
    return;
  }
  if (log_) log_->AppendLine(text, kind);
}

void QtUserInterface::ShowWaitingPanel(std::string_view text, bool animate, int step) {
  if (OnUiThread() && panel_) panel_->Show(text, animate, step);
}

bool QtUserInterface::UpdateWaitingPanel(std::string_view text, int percent) {
  // False is also the answer when no panel is attached or a worker calls.
  return OnUiThread() && panel_ && panel_->Update(text, percent);
}

void QtUserInterface::HideWaitingPanel() {
  if (OnUiThread() && panel_) panel_->Hide();
}

void QtUserInterface::SetProgramStatus(std::string_view text) {
  if (OnUiThread() && programStatus_) programStatus_(std::string(text));
}

void QtUserInterface::SetProgramProgress(int percent) {
  if (OnUiThread() && programProgress_) programProgress_(percent);
}

void QtUserInterface::PumpMessages() {
  // The thread is tested first, so the plain bool is read on the window's thread only.
  if (!OnUiThread() || cellProviderRunning_) return;
  if (sincePump_.elapsed() < kPumpIntervalMs) return;
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  // Restarted after the events are handled, so a slow handler's time does not count towards the
  // next interval.
  sincePump_.restart();
}
