// CCoreDlg: the core panel. It shows the core's registers and its state, lets the user change
// R0 to R3, R14, MSP, xPSR and PC, and runs, halts, steps and resets the core. What it shows and
// does is the session's CorePanel; this class only presents it.
#pragma once

#include <QDialog>
#include <array>

#include "session/core_panel.h"

class AppContext;
class QLabel;
class QLineEdit;
class QPushButton;

class CCoreDlg : public QDialog {
  Q_OBJECT

 public:
  explicit CCoreDlg(AppContext &context, QWidget *parent = nullptr);

  // Shows the panel modally, read anew.
  void Run();

  QLineEdit *Field(int field) const { return fields_[field]; }
  QLabel *CoreState() const { return coreState_; }
  QPushButton *RunButton() const { return run_; }
  QPushButton *StepButton() const { return step_; }
  QPushButton *ReadButton() const { return read_; }
  QPushButton *SystemResetButton() const { return systemReset_; }
  QPushButton *CoreResetButton() const { return coreReset_; }
  QPushButton *HaltButton() const { return halt_; }

  // The user left a field, as its focus leaving it reports.
  void LeaveField(int field);

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  void Take();
  void Show();
  void Act(void (CorePanel::*action)(CorePanelState &));

  AppContext &context_;
  CorePanel logic_;
  CorePanelState state_;
  std::array<QLineEdit *, kCoreFieldCount> fields_{};
  QLabel *coreState_;
  QPushButton *run_;
  QPushButton *step_;
  QPushButton *read_;
  QPushButton *systemReset_;
  QPushButton *coreReset_;
  QPushButton *halt_;
};
