#include "ui/dialogs/core_dialog.h"

#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "session/app_context.h"

namespace {

struct FieldSpec {
  const char *label;
  int id;
};

// The fields in the core register record's order, with the control ids the panel has always had.
constexpr FieldSpec kFields[kCoreFieldCount] = {
    {"R0", 1011},  {"R1", 1010},  {"R2", 1032},  {"R3", 1012},  {"R4", 1013},   {"R5", 1014},
    {"R6", 1015},  {"R7", 1016},  {"R8", 1017},  {"R9", 1018},  {"R10", 1019},  {"R11", 1020},
    {"R12", 1021}, {"R13", 1022}, {"R14", 1023}, {"APSR", 1025}, {"IPSR", 1026}, {"EPSR", 1027},
    {"MSP", 1028}, {"PSP", 1029}, {"xPSR", 1030}, {"PC", 1031}};

QPushButton *Button(QWidget *parent, const char *text, int id) {
  auto *button = new QPushButton(text, parent);
  button->setObjectName(QString("ctl%1").arg(id));
  button->setAutoDefault(false);
  return button;
}

}  // namespace

CCoreDlg::CCoreDlg(AppContext &context, QWidget *parent) : QDialog(parent), context_(context), logic_(context) {
  setObjectName("coreDialog");
  setWindowTitle("MCU Core");
  auto *layout = new QHBoxLayout(this);

  auto *registers = new QGroupBox("Core registers", this);
  auto *grid = new QGridLayout(registers);
  constexpr int kRowsPerColumn = 11;
  for (int field = 0; field < kCoreFieldCount; ++field) {
    auto *edit = new QLineEdit(registers);
    edit->setObjectName(QString("ctl%1").arg(kFields[field].id));
    edit->setMinimumWidth(110);
    edit->setReadOnly(WritableRegisterOf(field) < 0);
    edit->installEventFilter(this);
    connect(edit, &QLineEdit::textEdited, this, [this, field] { state_.modified[field] = true; });
    const int row = field % kRowsPerColumn, column = 2 * (field / kRowsPerColumn);
    grid->addWidget(new QLabel(kFields[field].label, registers), row, column);
    grid->addWidget(edit, row, column + 1);
    fields_[field] = edit;
  }
  grid->addWidget(new QLabel("Core state", registers), kRowsPerColumn, 0);
  coreState_ = new QLabel(registers);
  coreState_->setObjectName("ctl1024");
  grid->addWidget(coreState_, kRowsPerColumn, 1, 1, 3);
  layout->addWidget(registers);

  auto *buttons = new QVBoxLayout;
  run_ = Button(this, "Run", 6);
  step_ = Button(this, "Step", 7);
  halt_ = Button(this, "Halt", 11);
  read_ = Button(this, "Read core registers", 8);
  read_->setDefault(true);
  systemReset_ = Button(this, "System reset", 9);
  coreReset_ = Button(this, "Core reset", 10);
  auto *close = new QPushButton("Close", this);
  close->setObjectName("ctl2");
  close->setAutoDefault(false);
  for (QPushButton *b : {run_, step_, halt_, read_, systemReset_, coreReset_}) buttons->addWidget(b);
  buttons->addStretch();
  buttons->addWidget(close);
  layout->addLayout(buttons);

  connect(run_, &QPushButton::clicked, this, [this] { Act(&CorePanel::Run); });
  connect(step_, &QPushButton::clicked, this, [this] { Act(&CorePanel::Step); });
  connect(halt_, &QPushButton::clicked, this, [this] { Act(&CorePanel::Halt); });
  connect(read_, &QPushButton::clicked, this, [this] { Act(&CorePanel::ReadCoreRegisters); });
  connect(systemReset_, &QPushButton::clicked, this, [this] { Act(&CorePanel::SystemReset); });
  connect(coreReset_, &QPushButton::clicked, this, [this] { Act(&CorePanel::CoreReset); });
  connect(close, &QPushButton::clicked, this, &CCoreDlg::reject);
}

void CCoreDlg::Run() {
  logic_.Open(state_);
  Show();
  exec();
}

void CCoreDlg::Take() {
  for (int field = 0; field < kCoreFieldCount; ++field) state_.fields[field] = fields_[field]->text().toStdString();
}

void CCoreDlg::Show() {
  for (int field = 0; field < kCoreFieldCount; ++field) {
    const QSignalBlocker block(fields_[field]);
    fields_[field]->setText(QString::fromStdString(state_.fields[field]));
  }
  coreState_->setText(QString::fromStdString(state_.coreState));
}

void CCoreDlg::Act(void (CorePanel::*action)(CorePanelState &)) {
  Take();
  (logic_.*action)(state_);
  Show();
}

void CCoreDlg::LeaveField(int field) {
  Take();
  logic_.FieldLeft(state_, field);
  Show();
}

bool CCoreDlg::eventFilter(QObject *watched, QEvent *event) {
  if (event->type() == QEvent::FocusOut && isVisible()) {
    // Leaving the window (another application, the panel closing) is not leaving the field.
    const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
    if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
      for (int field = 0; field < kCoreFieldCount; ++field) {
        if (watched == fields_[field] && !fields_[field]->isReadOnly()) LeaveField(field);
      }
    }
  }
  return QDialog::eventFilter(watched, event);
}
