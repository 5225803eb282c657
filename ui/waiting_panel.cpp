/*
 * Shows progress while the user-interface thread is busy, by running the event loop itself at
 * chosen points. Show disables the owner and Hide enables it again, so the two must be paired.
 * Between them active_ keeps the panel in front and lets Update work.
 */
#include "ui/waiting_panel.h"

#include <QApplication>
#include <QLineEdit>
#include <QProgressBar>
#include <QThread>
#include <QVBoxLayout>

namespace {

constexpr int kAnimationTop = 90;  // an animated bar never claims to be done

}  // namespace

WaitingPanel::WaitingPanel(QWidget *owner)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), owner_(owner) {
  setObjectName("waitingPanel");
  auto *layout = new QVBoxLayout(this);
  text_ = new QLineEdit(this);
  text_->setReadOnly(true);
  text_->setFrame(false);
  text_->setAlignment(Qt::AlignCenter);
  bar_ = new QProgressBar(this);
  bar_->setRange(0, 100);
  bar_->setTextVisible(false);
  layout->addWidget(text_);
  layout->addWidget(bar_);
  setFixedSize(320, 72);
  setFocusPolicy(Qt::StrongFocus);
  connect(&timer_, &QTimer::timeout, this, &WaitingPanel::Tick);
}

void WaitingPanel::Show(std::string_view text, bool animate, int step) {
  // Stops ticks of an earlier run before the bar and counter are reset.
  timer_.stop();
  if (owner_) {
    const QRect area = owner_->frameGeometry();
    move(area.center() - QPoint(width() / 2, height() / 2));
  }
  show();
  raise();
  active_ = true;
  if (owner_) owner_->setEnabled(false);
  animate_ = animate;
  bar_->setValue(0);
  text_->setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
  QCoreApplication::processEvents();
  count_ = 0;
  // The step is in units of 10 ms, and 0 means 10: one tick every 100 ms, so the bar needs about 9
  // seconds to reach 90.
  if (animate_) timer_.start((step == 0 ? 10 : step) * 10);
}

bool WaitingPanel::Update(std::string_view text, int percent) {
  if (!active_) return false;
  if (!text.empty()) text_->setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
  if (percent >= 0 && percent <= 100) bar_->setValue(percent);
  // Lets the timer tick while the caller keeps this thread occupied.
  if (animate_) QCoreApplication::processEvents();
  return true;
}

void WaitingPanel::Hide() {
  bar_->setValue(100);
  QCoreApplication::processEvents();
  QThread::msleep(100);  // the full bar stays in sight for a moment
  if (owner_) {
    owner_->setEnabled(true);
    owner_->show();
  }
  // Cleared before hide, or the loss of focus would raise the panel again.
  active_ = false;
  hide();
  timer_.stop();
  animate_ = false;
}

int WaitingPanel::Percent() const { return bar_->value(); }
QString WaitingPanel::Text() const { return text_->text(); }

void WaitingPanel::Tick() {
  if (!animate_ || !active_) return;
  if (count_ < kAnimationTop) bar_->setValue(++count_);
}

void WaitingPanel::focusOutEvent(QFocusEvent *event) {
  QWidget::focusOutEvent(event);
  if (active_) {
    raise();
    activateWindow();
  }
}
