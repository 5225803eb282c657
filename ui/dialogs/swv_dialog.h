// CSWVDlg: the SWV viewer, a modeless window that shows the printf text the target sends over
// SWO. The system clock and the stimulus port are chosen above, the text scrolls in the pane
// below, and the status line follows the capture. What it does is the session's SwvViewer; this
// class presents it and takes the reader's events on the window's thread.
#pragma once

#include <QDialog>
#include <string>

#include "session/swv_viewer.h"

class AppContext;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTextEdit;

class CSWVDlg : public QDialog {
  Q_OBJECT

 public:
  explicit CSWVDlg(AppContext &context, QWidget *parent = nullptr);
  ~CSWVDlg() override;

  // Shows the viewer, restored when it was minimised.
  void ShowViewer();
  // Ends the capture as closing the window does; the program calls it when it ends.
  void CloseCapture();

  // The buttons' actions, as a click runs them.
  void StartOrStop();
  void Clear();
  bool Running() const { return state_.running; }

  QLineEdit *ClockField() const { return clock_; }
  QComboBox *PortList() const { return port_; }
  QPushButton *StartButton() const { return start_; }
  QLabel *StatusLine() const { return status_; }
  QTextEdit *Pane() const { return pane_; }

 public slots:
  void reject() override;

 private:
  void Take();
  void ShowState();
  void Append(const std::string &text);

  AppContext &context_;
  SwvViewer logic_;
  SwvViewerState state_;
  QLineEdit *clock_;
  QComboBox *port_;
  QPushButton *start_;
  QPushButton *clear_;
  QLabel *status_;
  QTextEdit *pane_;
};
