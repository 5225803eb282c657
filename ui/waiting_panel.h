// The waiting panel: a small borderless window with a text and a progress bar, shown over the main
// window (which it disables) during long operations. An animated bar advances on its own.
#pragma once

#include <QTimer>
#include <QWidget>
#include <string_view>

class QLineEdit;
class QProgressBar;

class WaitingPanel : public QWidget {
  Q_OBJECT

 public:
  // owner is the window the panel is centred over and disables; the panel itself has no parent,
  // so that disabling the owner leaves it enabled.
  explicit WaitingPanel(QWidget *owner);

  void Show(std::string_view text, bool animate, int step);
  bool Update(std::string_view text, int percent);
  void Hide();

  bool IsActive() const { return active_; }
  int Percent() const;
  QString Text() const;

 protected:
  void focusOutEvent(QFocusEvent *event) override;

 private:
  void Tick();

  QWidget *owner_;
  QLineEdit *text_;
  QProgressBar *bar_;
  QTimer timer_;
  bool active_ = false;
  bool animate_ = false;
  int count_ = 0;
};
