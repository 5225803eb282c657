// CProgramDlg: the program dialog. It shows the file, the start address, the verification choice
// and the run's options; Start programs, and during the run its status line and bar follow the
// run. What it shows and does is the session's ProgramDialog; this class only presents it.
#pragma once

#include <QDialog>

#include "session/program_dialog.h"

class AppContext;
class QtUserInterface;
class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;

class CProgramDlg : public QDialog {
  Q_OBJECT

 public:
  CProgramDlg(AppContext &context, QtUserInterface &ui, FileCommandView &files, QWidget *parent = nullptr);
  ~CProgramDlg() override;

  // Opens the dialog modally; true when it closed as confirmed (after a run, or at once when no
  // file holds data).
  bool Run();

  // Shows the dialog without a modal loop, as a board-by-board run uses it; false when no file
  // holds data. Start then runs as from its button.
  bool ShowModeless();

  // The buttons' actions, as a click runs them.
  void Start();
  void Browse();
  bool Running() const { return running_; }

  QLineEdit *StartField() const { return start_; }
  QLineEdit *PathField() const { return path_; }
  QLabel *Status() const { return status_; }
  QLabel *VoltageNote() const { return voltageNote_; }
  QProgressBar *Progress() const { return progress_; }
  QRadioButton *VerifyWhile() const { return verifyWhile_; }
  QRadioButton *VerifyAfter() const { return verifyAfter_; }
  QCheckBox *ResetBox() const { return reset_; }
  QCheckBox *ChecksumBox() const { return checksum_; }
  QCheckBox *SkipEraseBox() const { return skipErase_; }
  QCheckBox *SkipProtectionBox() const { return skipProtection_; }
  QPushButton *StartButton() const { return startButton_; }

 public slots:
  // Cancel, Escape and the close box: during a run they stop it, and the dialog closes after it.
  void reject() override;

 private:
  void Show(const ProgramDialogState &state);
  ProgramDialogState Taken() const;
  void EnableSetUp(bool enable);

  AppContext &context_;
  QtUserInterface &ui_;
  FileCommandView &files_;
  ProgramDialog logic_;
  ProgramDialogState state_;
  bool running_ = false;
  QLineEdit *start_;
  QLineEdit *path_;
  QPushButton *browse_;
  QCheckBox *skipErase_;
  QCheckBox *skipProtection_;
  QRadioButton *verifyWhile_;
  QRadioButton *verifyAfter_;
  QLabel *status_;
  QLabel *voltageNote_;
  QProgressBar *progress_;
  QCheckBox *reset_;
  QCheckBox *checksum_;
  QPushButton *startButton_;
};
