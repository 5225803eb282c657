#include "ui/dialogs/swv_dialog.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

#include "session/app_context.h"

namespace {

// Below this width the window's parts no longer move.
constexpr int kMinimumWidth = 432;
// The pane keeps this many lines; older ones go, so that a long capture does not grow without end.
constexpr int kPaneLines = 100000;

}  // namespace

CSWVDlg::CSWVDlg(AppContext &context, QWidget *parent)
    : QDialog(parent),
      context_(context),
      logic_(context, SwvReader::Events{
                          [this](std::string text) {
                            QMetaObject::invokeMethod(this, [this, text = std::move(text)] { Append(text); },
                                                      Qt::QueuedConnection);
                          },
                          [this] { QMetaObject::invokeMethod(this, [this] { ShowState(); }, Qt::QueuedConnection); },
                          [this] {
                            QMetaObject::invokeMethod(
                                this,
                                [this] {
                                  Take();
                                  logic_.Lost(state_);
                                  ShowState();
                                },
                                Qt::QueuedConnection);
                          }}) {
  setObjectName("swvDialog");
  setWindowTitle("Serial Wire Viewer");
  setModal(false);
  setSizeGripEnabled(true);
  setMinimumWidth(kMinimumWidth);
  auto *layout = new QVBoxLayout(this);

  auto *settings = new QGroupBox("Configuration", this);
  auto *grid = new QGridLayout(settings);
  grid->addWidget(new QLabel("System clock (Hz)", settings), 0, 0);
  clock_ = new QLineEdit(settings);
  clock_->setObjectName("ctl1161");
  clock_->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]{0,10}"), clock_));
  grid->addWidget(clock_, 0, 1);
  grid->addWidget(new QLabel("Stimulus port", settings), 0, 2);
  port_ = new QComboBox(settings);
  port_->setObjectName("ctl1077");
  for (const std::string &item : SwvPortItems()) port_->addItem(QString::fromStdString(item));
  grid->addWidget(port_, 0, 3);
  start_ = new QPushButton("Start", settings);
  start_->setObjectName("ctl1164");
  grid->addWidget(start_, 0, 4);
  grid->setColumnStretch(1, 1);
  layout->addWidget(settings);

  status_ = new QLabel(this);
  status_->setObjectName("ctl1166");
  layout->addWidget(status_);
  pane_ = new QTextEdit(this);
  pane_->setObjectName("ctl1160");
  pane_->setReadOnly(true);
  pane_->setLineWrapMode(QTextEdit::NoWrap);
  pane_->document()->setMaximumBlockCount(kPaneLines);
  pane_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  layout->addWidget(pane_, 1);

  auto *buttons = new QHBoxLayout;
  buttons->addStretch();
  clear_ = new QPushButton("Clear", this);
  clear_->setObjectName("ctl1163");
  auto *close = new QPushButton("Close", this);
  close->setObjectName("ctl2");
  for (QPushButton *b : {start_, clear_, close}) b->setAutoDefault(false);
  buttons->addWidget(clear_);
  buttons->addWidget(close);
  layout->addLayout(buttons);
  resize(640, 420);

  connect(start_, &QPushButton::clicked, this, &CSWVDlg::StartOrStop);
  connect(clear_, &QPushButton::clicked, this, &CSWVDlg::Clear);
  connect(close, &QPushButton::clicked, this, &CSWVDlg::reject);

  logic_.Open(state_);
  clock_->setText(QString::fromStdString(state_.clock));
  port_->setCurrentIndex(state_.port);
  ShowState();
}

CSWVDlg::~CSWVDlg() { CloseCapture(); }

void CSWVDlg::ShowViewer() {
  if (isMinimized()) showNormal();
  show();
  raise();
  activateWindow();
}

void CSWVDlg::Take() {
  state_.clock = clock_->text().toStdString();
  state_.port = port_->currentIndex();
}

void CSWVDlg::ShowState() {
  start_->setText(state_.running ? "STOP" : "Start");
  clock_->setEnabled(!state_.running);
  port_->setEnabled(!state_.running);
  status_->setText(QString::fromStdString(logic_.StatusLine(state_)));
}

void CSWVDlg::StartOrStop() {
  Take();
  if (state_.running) {
    logic_.Stop(state_);
  } else {
    logic_.Start(state_);
  }
  ShowState();
}

void CSWVDlg::Clear() {
  logic_.Clear([this] { pane_->clear(); });
  ShowState();
}

void CSWVDlg::Append(const std::string &text) {
  // The target's bytes as they came: plain text, never markup.
  pane_->moveCursor(QTextCursor::End);
  pane_->insertPlainText(QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())));
  pane_->moveCursor(QTextCursor::End);
  pane_->verticalScrollBar()->setValue(pane_->verticalScrollBar()->maximum());
}

void CSWVDlg::CloseCapture() {
  Take();
  logic_.Close(state_);
  ShowState();
}

void CSWVDlg::reject() {
  CloseCapture();
  QDialog::reject();
}
