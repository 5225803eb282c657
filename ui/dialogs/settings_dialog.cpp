#include "ui/dialogs/settings_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QUrl>
#include <QVBoxLayout>

#include "session/app_context.h"

namespace {

QComboBox *List(QWidget *parent, const char *name) {
  auto *list = new QComboBox(parent);
  list->setObjectName(name);
  list->setMinimumWidth(220);
  return list;
}

QLineEdit *Fact(QWidget *parent, const char *name) {
  auto *field = new QLineEdit(parent);
  field->setObjectName(name);
  field->setReadOnly(true);
  return field;
}

void Fill(QComboBox *list, const std::vector<std::string> &items, int selected, bool enabled) {
  const QSignalBlocker block(list);
  list->clear();
  for (const std::string &item : items) list->addItem(QString::fromStdString(item));
  list->setCurrentIndex(selected >= 0 && selected < list->count() ? selected : -1);
  list->setEnabled(enabled);
}

}  // namespace

CSettingsDlg::CSettingsDlg(AppContext &context, QWidget *parent)
    : QDialog(parent), context_(context), logic_(context) {
  setObjectName("settingsDialog");
  setWindowTitle("Settings");
  openFolder = [](const std::filesystem::path &folder) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(folder.string())));
  };
  auto *layout = new QVBoxLayout(this);

  auto *probeBox = new QGroupBox("Vortin", this);
  auto *probeForm = new QFormLayout(probeBox);
  probes_ = List(probeBox, "ctl1177");
  refresh_ = new QPushButton("Refresh", probeBox);
  refresh_->setObjectName("ctl1180");
  auto *probeRow = new QHBoxLayout;
  probeRow->addWidget(probes_, 1);
  probeRow->addWidget(refresh_);
  probeForm->addRow("Serial number", probeRow);
  firmware_ = Fact(probeBox, "ctl1178");
  probeForm->addRow("Firmware version", firmware_);
  layout->addWidget(probeBox);

  auto *targetBox = new QGroupBox("Target", this);
  auto *targetForm = new QFormLayout(targetBox);
  device_ = Fact(targetBox, "ctl1179");
  targetForm->addRow("Device", device_);
  voltage_ = new QLabel("Target voltage", targetBox);
  voltage_->setObjectName("ctl1112");
  rangePrompt_ = new QLabel("Choose the supply voltage range", targetBox);
  rangePrompt_->setObjectName("ctl1111");
  ranges_ = List(targetBox, "ctl1077");
  auto *voltageRow = new QHBoxLayout;
  voltageRow->addWidget(voltage_);
  voltageRow->addWidget(rangePrompt_);
  voltageRow->addWidget(ranges_, 1);
  targetForm->addRow(voltageRow);
  layout->addWidget(targetBox);

  auto *connectionBox = new QGroupBox("Connection", this);
  auto *connectionForm = new QFormLayout(connectionBox);
  jtag_ = new QRadioButton("JTAG", connectionBox);
  jtag_->setObjectName("ctl1075");
  swd_ = new QRadioButton("SWD", connectionBox);
  swd_->setObjectName("ctl1076");
  auto *wires = new QButtonGroup(this);
  wires->addButton(jtag_, kJtag);
  wires->addButton(swd_, kSwd);
  auto *wireRow = new QHBoxLayout;
  wireRow->addWidget(jtag_);
  wireRow->addWidget(swd_);
  wireRow->addStretch();
  connectionForm->addRow("Port", wireRow);
  clocks_ = List(connectionBox, "ctl1195");
  connectionForm->addRow("Frequency", clocks_);
  accessPorts_ = List(connectionBox, "ctl1196");
  connectionForm->addRow("Access port", accessPorts_);
  connectionModes_ = List(connectionBox, "ctl1123");
  connectionForm->addRow("Mode", connectionModes_);
  resetModes_ = List(connectionBox, "ctl1124");
  connectionForm->addRow("Reset mode", resetModes_);
  lowPower_ = new QCheckBox("Enable debug in low power modes", connectionBox);
  lowPower_->setObjectName("ctl1094");
  connectionForm->addRow(lowPower_);
  layout->addWidget(connectionBox);

  auto *logRow = new QHBoxLayout;
  traceLog_ = new QCheckBox("Write the probe's trace log", this);
  traceLog_->setObjectName("ctl1189");
  folder_ = new QPushButton("Open settings folder", this);
  folder_->setObjectName("ctl1213");
  logRow->addWidget(traceLog_);
  logRow->addStretch();
  logRow->addWidget(folder_);
  layout->addLayout(logRow);

  auto *buttons = new QHBoxLayout;
  buttons->addStretch();
  ok_ = new QPushButton("OK", this);
  ok_->setObjectName("ctl1");
  ok_->setDefault(true);
  cancel_ = new QPushButton("Cancel", this);
  cancel_->setObjectName("ctl2");
  buttons->addWidget(ok_);
  buttons->addWidget(cancel_);
  layout->addLayout(buttons);

  connect(ok_, &QPushButton::clicked, this, &CSettingsDlg::accept);
  connect(cancel_, &QPushButton::clicked, this, &CSettingsDlg::reject);
  // Each change: the controls' values taken, the session's handler, and its result shown.
  const auto changed = [this](void (SettingsDialog::*handler)(SettingsDialogState &)) {
    return [this, handler] {
      Take();
      (logic_.*handler)(state_);
      Show();
    };
  };
  connect(refresh_, &QPushButton::clicked, this, changed(&SettingsDialog::RefreshShown));
  connect(probes_, &QComboBox::activated, this, changed(&SettingsDialog::ProbeChosen));
  for (QComboBox *list : {connectionModes_, clocks_}) {
    connect(list, &QComboBox::activated, this, changed(&SettingsDialog::RefreshShown));
  }
  connect(wires, &QButtonGroup::idClicked, this, changed(&SettingsDialog::InterfaceChosen));
  connect(accessPorts_, &QComboBox::activated, this, [this] {
    Take();
    logic_.AccessPortChosen(state_);
  });
  connect(folder_, &QPushButton::clicked, this, [this] { logic_.OpenSettingsFolder(openFolder); });
}

bool CSettingsDlg::Run() {
  connected_ = false;
  logic_.Open(state_);
  Show();
  exec();
  return connected_;
}

void CSettingsDlg::Take() {
  state_.probe = probes_->currentIndex();
  state_.range = ranges_->currentIndex();
  state_.interface = jtag_->isChecked() ? kJtag : kSwd;
  state_.clock = clocks_->currentIndex();
  state_.accessPort = accessPorts_->currentIndex();
  state_.connectionMode = connectionModes_->currentIndex();
  state_.lowPower = lowPower_->isChecked();
  state_.resetMode = resetModes_->currentIndex();
  state_.traceLog = traceLog_->isChecked();
}

void CSettingsDlg::Show() {
  const SettingsDialogState &s = state_;
  const bool on = s.controlsEnabled;
  Fill(probes_, s.probes, s.probe, true);
  firmware_->setText(QString::fromStdString(s.firmware));
  device_->setText(QString::fromStdString(s.deviceName));
  voltage_->setVisible(!s.rangePrompt);
  rangePrompt_->setVisible(s.rangePrompt);
  Fill(ranges_, s.ranges, s.range, on && s.rangePrompt);
  {
    const QSignalBlocker blockJtag(jtag_), blockSwd(swd_);
    (s.interface == kJtag ? jtag_ : swd_)->setChecked(true);
  }
  jtag_->setEnabled(on);
  swd_->setEnabled(on);
  Fill(clocks_, s.clocks, s.clock, on && s.clockEnabled);
  Fill(accessPorts_, s.accessPorts, s.accessPort, on && s.accessPortEnabled);
  Fill(connectionModes_, s.connectionModes, s.connectionMode, on);
  Fill(resetModes_, s.resetModes, s.resetMode, on);
  lowPower_->setChecked(s.lowPower);
  lowPower_->setEnabled(on);
  traceLog_->setChecked(s.traceLog);
}

void CSettingsDlg::accept() {
  Take();
  bool connected = false;
  if (!logic_.Ok(state_, connected)) {
    Show();
    return;
  }
  connected_ = connected;
  QDialog::accept();
}

void CSettingsDlg::reject() {
  bool connected = false;
  connected_ = logic_.Cancel(connected) && connected;
  QDialog::reject();
}
