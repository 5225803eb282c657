// CSettingsDlg: the settings dialog. It lists the probes, shows the chosen probe's firmware and
// the target's name and voltage, and offers the wire, the clock, the access port, the connection
// and reset modes, low-power debugging, the voltage range and the trace log. What it shows and does
// is the session's SettingsDialog; this class only presents it.
#pragma once

#include <QDialog>
#include <filesystem>
#include <functional>

#include "session/settings_dialog.h"

class AppContext;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class CSettingsDlg : public QDialog {
  Q_OBJECT

 public:
  explicit CSettingsDlg(AppContext &context, QWidget *parent = nullptr);

  // Shows the dialog modally, read anew; true when OK connected the program.
  bool Run();

  // How the settings folder is shown: the desktop's file browser unless a test replaces it.
  std::function<bool(const std::filesystem::path &)> openFolder;

  QComboBox *Probes() const { return probes_; }
  QPushButton *RefreshButton() const { return refresh_; }
  QLineEdit *Firmware() const { return firmware_; }
  QLineEdit *DeviceName() const { return device_; }
  QLabel *VoltageLabel() const { return voltage_; }
  QLabel *RangePrompt() const { return rangePrompt_; }
  QComboBox *Ranges() const { return ranges_; }
  QRadioButton *Jtag() const { return jtag_; }
  QRadioButton *Swd() const { return swd_; }
  QComboBox *Clocks() const { return clocks_; }
  QComboBox *AccessPorts() const { return accessPorts_; }
  QComboBox *ConnectionModes() const { return connectionModes_; }
  QCheckBox *LowPower() const { return lowPower_; }
  QComboBox *ResetModes() const { return resetModes_; }
  QCheckBox *TraceLog() const { return traceLog_; }
  QPushButton *FolderButton() const { return folder_; }
  QPushButton *OkButton() const { return ok_; }

 public slots:
  void accept() override;
  void reject() override;

 private:
  void Show();
  void Take();

  AppContext &context_;
  SettingsDialog logic_;
  SettingsDialogState state_;
  bool connected_ = false;
  QComboBox *probes_;
  QPushButton *refresh_;
  QLineEdit *firmware_;
  QLineEdit *device_;
  QLabel *voltage_;
  QLabel *rangePrompt_;
  QComboBox *ranges_;
  QRadioButton *jtag_;
  QRadioButton *swd_;
  QComboBox *clocks_;
  QComboBox *accessPorts_;
  QComboBox *connectionModes_;
  QCheckBox *lowPower_;
  QComboBox *resetModes_;
  QCheckBox *traceLog_;
  QPushButton *folder_;
  QPushButton *ok_;
  QPushButton *cancel_;
};
