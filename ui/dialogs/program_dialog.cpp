#include "ui/dialogs/program_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "common/hex_text.h"
#include "session/app_context.h"
#include "ui/qt_user_interface.h"

namespace {

// Shown at once and kept for 30 seconds.
void SetTip(QWidget *widget, const char *text) {
  widget->setToolTip(QString::fromUtf8(text));
  widget->setToolTipDuration(30000);
}

}  // namespace

CProgramDlg::CProgramDlg(AppContext &context, QtUserInterface &ui, FileCommandView &files, QWidget *parent)
    : QDialog(parent), context_(context), ui_(ui), files_(files), logic_(context) {
  setObjectName("programDialog");
  auto *layout = new QVBoxLayout(this);

  auto *fileRow = new QGridLayout;
  fileRow->addWidget(new QLabel("Start address", this), 0, 0);
  start_ = new QLineEdit(this);
  start_->setObjectName("ctl1065");
  fileRow->addWidget(start_, 0, 1);
  fileRow->addWidget(new QLabel("File", this), 1, 0);
  path_ = new QLineEdit(this);
  path_->setObjectName("ctl1073");
  path_->setReadOnly(true);
  path_->setMinimumWidth(360);
  fileRow->addWidget(path_, 1, 1);
  browse_ = new QPushButton("Browse...", this);
  browse_->setObjectName("ctl3");
  fileRow->addWidget(browse_, 1, 2);
  layout->addLayout(fileRow);

  skipErase_ = new QCheckBox("Skip flash erase before programming", this);
  skipErase_->setObjectName("ctl1096");
  SetTip(skipErase_, "Checked     : Skip erase operartion before programming.\nNote : This option is used when the "
                     "memory is already empty.");
  skipProtection_ = new QCheckBox("Skip flash protection verification", this);
  skipProtection_->setObjectName("ctl1217");
  SetTip(skipProtection_, "Checked     : Skip protection verificvation operation.\nNote : This option is used when "
                          "the flash is unprotected.");
  layout->addWidget(skipErase_);
  layout->addWidget(skipProtection_);

  verifyWhile_ = new QRadioButton("Verify while programming", this);
  verifyWhile_->setObjectName("ctl1173");
  verifyAfter_ = new QRadioButton("Verify after programming", this);
  verifyAfter_->setObjectName("ctl1174");
  auto *radios = new QButtonGroup(this);
  radios->addButton(verifyWhile_);
  radios->addButton(verifyAfter_);
  auto *radioRow = new QHBoxLayout;
  radioRow->addWidget(verifyWhile_);
  radioRow->addWidget(verifyAfter_);
  layout->addLayout(radioRow);

  status_ = new QLabel(this);
  status_->setObjectName("ctl1072");
  voltageNote_ = new QLabel("Please make sure that the right supply voltage is chosen in the settings dialog.", this);
  voltageNote_->setObjectName("ctl1106");
  voltageNote_->hide();
  layout->addWidget(status_);
  layout->addWidget(voltageNote_);
  progress_ = new QProgressBar(this);
  progress_->setObjectName("ctl1059");
  progress_->setRange(0, 100);
  layout->addWidget(progress_);

  reset_ = new QCheckBox("Reset after programming", this);
  reset_->setObjectName("ctl1094");
  checksum_ = new QCheckBox("Full flash memory checksum", this);
  checksum_->setObjectName("ctl1189");
  SetTip(checksum_, "Checked     : Calculate the entire memory checksum after programming.");
  layout->addWidget(reset_);
  layout->addWidget(checksum_);

  auto *buttons = new QHBoxLayout;
  startButton_ = new QPushButton("Start", this);
  startButton_->setObjectName("ctl1");
  startButton_->setDefault(true);
  auto *cancel = new QPushButton("Cancel", this);
  cancel->setObjectName("ctl2");
  buttons->addStretch(1);
  buttons->addWidget(startButton_);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);

  connect(startButton_, &QPushButton::clicked, this, &CProgramDlg::Start);
  connect(cancel, &QPushButton::clicked, this, &CProgramDlg::reject);
  connect(browse_, &QPushButton::clicked, this, &CProgramDlg::Browse);
  connect(start_, &QLineEdit::textEdited, this, [this](const QString &text) {
    const QString cleaned = QString::fromStdString(CleanHexInput(text.toStdString()));
    if (cleaned != text) start_->setText(cleaned);
  });

  // This dialog's status line and bar show the run.
  ui_.SetProgramSinks(
      [this](const std::string &text) {
        logic_.TakeRunBoxes(Taken());
        status_->setText(QString::fromStdString(text));
      },
      [this](int percent) { progress_->setValue(percent); });
}

CProgramDlg::~CProgramDlg() { ui_.SetProgramSinks({}, {}); }

void CProgramDlg::Show(const ProgramDialogState &state) {
  setWindowTitle(QString::fromStdString(state.title));
  path_->setText(QString::fromStdString(state.path));
  start_->setText(QString::fromStdString(state.startText));
  start_->setEnabled(state.startEditable);
  status_->setText(QString::fromStdString(state.status));
  voltageNote_->setVisible(state.voltageNote);
  checksum_->setEnabled(state.checksumBoxEnabled);
  verifyWhile_->setEnabled(state.radiosEnabled);
  verifyAfter_->setEnabled(state.radiosEnabled);
  if (state.radiosEnabled) (state.verifyWhile ? verifyWhile_ : verifyAfter_)->setChecked(true);
  reset_->setChecked(state.resetBox);
  checksum_->setChecked(state.checksumBox);
  skipErase_->setChecked(state.skipErase);
  skipProtection_->setChecked(state.skipProtection);
}

ProgramDialogState CProgramDlg::Taken() const {
  ProgramDialogState s = state_;
  s.startText = start_->text().toStdString();
  s.verifyWhile = state_.radiosEnabled ? verifyWhile_->isChecked() : state_.verifyWhile;
  s.resetBox = reset_->isChecked();
  s.checksumBox = checksum_->isChecked();
  s.skipErase = skipErase_->isChecked();
  s.skipProtection = skipProtection_->isChecked();
  return s;
}

void CProgramDlg::EnableSetUp(bool enable) {
  for (QWidget *w : std::initializer_list<QWidget *>{startButton_, browse_, skipErase_, skipProtection_, verifyWhile_,
                                                      verifyAfter_}) {
    w->setEnabled(enable);
  }
  start_->setEnabled(enable && state_.startEditable);
}

bool CProgramDlg::Run() {
  progress_->setValue(0);
  EnableSetUp(true);
  if (!logic_.Open(state_)) return true;
  Show(state_);
  return exec() == QDialog::Accepted;
}

bool CProgramDlg::ShowModeless() {
  progress_->setValue(0);
  EnableSetUp(true);
  if (!logic_.Open(state_)) return false;
  Show(state_);
  show();
  return true;
}

void CProgramDlg::Browse() {
  state_ = Taken();
  logic_.Browse(state_, files_);
  Show(state_);
}

void CProgramDlg::Start() {
  if (running_) return;
  state_ = Taken();
  running_ = true;
  const bool closes = logic_.Start(state_, [this] {
    EnableSetUp(false);
    voltageNote_->hide();
  });
  running_ = false;
  if (closes) {
    accept();
  } else {
    EnableSetUp(true);
  }
}

void CProgramDlg::reject() {
  logic_.Cancel(Taken());
  // A run sees the flag at its next look and ends; Start closes the dialog then.
  if (!running_) QDialog::reject();
}
