#include "ui/main_window.h"

#include <QAction>
#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QProcess>
#include <QFileInfo>
#include <QUrl>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QStatusBar>
#include <QStyle>
#include <QTabBar>
#include <QTableView>
#include <QTableWidget>
#include <QThread>
#include <QToolBar>
#include <QVBoxLayout>

#include "session/status_texts.h"
#include "ui/about_dialog.h"
#include "ui/hex_validator.h"
#include "ui/dialogs/swv_dialog.h"
#include "ui/ids.h"
#include "ui/log_panel.h"
#include "ui/qt_user_interface.h"
#include "ui/views/view_rules.h"
#include "ui/waiting_panel.h"
#include "ui/window_workers.h"

namespace {

constexpr int kHistoryLength = 8;

// Stands in a stock icon of the current style for each toolbar resource name; a name not listed
// gets the computer icon.
QStyle::StandardPixmap IconOf(const char *name) {
  const std::string n = name;
  if (n == "open") return QStyle::SP_DialogOpenButton;
  if (n == "save") return QStyle::SP_DialogSaveButton;
  if (n == "connect") return QStyle::SP_DialogYesButton;
  if (n == "disconnect") return QStyle::SP_DialogNoButton;
  if (n == "erase") return QStyle::SP_TrashIcon;
  if (n == "program") return QStyle::SP_ArrowDown;
  if (n == "settings") return QStyle::SP_FileDialogDetailedView;
  return QStyle::SP_ComputerIcon;
}

}  // namespace

CDravilDlg::CDravilDlg(AppContext &context, QtUserInterface &ui)
    : context_(context), ui_(ui), state_(context.DisplayLock()) {
  setObjectName("mainWindow");
  setWindowTitle("Dravil");
  setAcceptDrops(true);

  auto *central = new QWidget(this);
  auto *layout = new QVBoxLayout(central);
  layout->setContentsMargins(6, 4, 6, 2);
  layout->setSpacing(4);

  // Top: toolbar and the memory fields on the left, device information on the right.
  auto *top = new QHBoxLayout;
  auto *left = new QVBoxLayout;
  auto *toolRow = new QWidget(central);
  BuildToolbar(toolRow);
  left->addWidget(toolRow);
  auto *fields = new QHBoxLayout;
  fields->addWidget(new QLabel("Address:", central));
  address_ = new QComboBox(central);
  address_->setObjectName("ctl1119");
  address_->setEditable(true);
  address_->setInsertPolicy(QComboBox::NoInsert);
  address_->setValidator(new HexValidator(address_));
  address_->lineEdit()->setAcceptDrops(false);
  address_->setMinimumWidth(120);
  fields->addWidget(address_);
  fields->addWidget(new QLabel("Size:", central));
  size_ = new QLineEdit(central);
  size_->setObjectName("ctl1024");
  size_->setValidator(new HexValidator(size_));
  size_->setAcceptDrops(false);
  size_->setMaximumWidth(100);
  fields->addWidget(size_);
  fields->addWidget(new QLabel("Data width:", central));
  width_ = new QComboBox(central);
  width_->setObjectName("ctl1055");
  width_->addItems({"8 bits", "16 bits", "32 bits"});
  connect(width_, &QComboBox::activated, this, &CDravilDlg::OnWidthChosen);
  fields->addWidget(width_);
  fields->addStretch(1);
  left->addLayout(fields);
  top->addLayout(left, 1);
  top->addWidget(BuildDeviceList());
  layout->addLayout(top);

  tabs_ = new QTabBar(central);
  tabs_->setObjectName("ctl1085");
  tabs_->setExpanding(false);
  tabs_->addTab("Device Memory");
  tabs_->addTab("Binary File");
  tabs_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(tabs_, &QTabBar::customContextMenuRequested, this, &CDravilDlg::ShowTabMenu);
  layout->addWidget(tabs_);

  deviceTitle_ = new QLabel("Device Memory", central);
  deviceTitle_->setObjectName("ctl1121");
  fileTitle_ = new QLabel("Binary File", central);
  fileTitle_->setObjectName("ctl1122");
  fileTitle_->hide();
  secondTitle_ = new QLabel(central);
  secondTitle_->setObjectName("ctl1123");
  secondTitle_->hide();

  BuildGrids(central, layout);

  log_ = new LogPanel(central);
  log_->setObjectName("ctl1088");
  log_->setFixedHeight(150);
  layout->addWidget(log_);
  setCentralWidget(central);

  connectionText_ = new QLabel(status_text::kDisconnected, this);
  connectionText_->setObjectName("ctl1001");
  deviceText_ = new QLabel(status_text::kNoDeviceId, this);
  deviceText_->setObjectName("ctl1002");
  coreText_ = new QLabel(status_text::kLiveUpdateDisabled, this);
  coreText_->setObjectName("ctl1006");
  for (QLabel *label : {connectionText_, deviceText_, coreText_}) {
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    statusBar()->addWidget(label, 1);
  }
  statusBar()->setSizeGripEnabled(false);

  BuildMenus();
  openDocument = [](const std::filesystem::path &path) {
    return QFileInfo::exists(QString::fromStdString(path.string())) &&
           QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path.string())));
  };
  startProgram = [](const std::filesystem::path &path) {
    return QProcess::startDetached(QString::fromStdString(path.string()), {});
  };
  fileDropped = [this](const std::filesystem::path &path) { OpenFile(path, false); };
  panel_ = new WaitingPanel(this);
  ui_.Attach(this, log_, panel_);
  workers_ = std::make_unique<WindowWorkers>(*this, context_, state_);
  context_.AttachWindow(this);
  RegisterHandlers();
  resize(1100, 720);
}

CDravilDlg::~CDravilDlg() {
  context_.AttachWindow(nullptr);
  workers_.reset();  // no worker outlives the window it posts to
  ui_.Attach(nullptr, nullptr, nullptr);
  delete panel_;  // it has no parent
}

void CDravilDlg::BuildToolbar(QWidget *row) {
  auto *layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  auto *bar = new QToolBar(row);
  bar->setObjectName("toolbar");
  bar->setIconSize(QSize(24, 24));
  bar->setFloatable(false);
  bar->setMovable(false);
  for (const ToolbarEntry &b : ToolbarButtons()) {
    if (b.id == 0) {
      bar->addSeparator();
      continue;
    }
    QAction *action = bar->addAction(style()->standardIcon(IconOf(b.icon)), b.tooltip);
    action->setToolTip(b.tooltip);
    action->setObjectName(QString("toolbar%1").arg(b.id));
    action->setEnabled(false);
    const int id = b.id;
    connect(action, &QAction::triggered, this, [this, id] { Dispatch(id); });
    actions_.emplace(-id, action);  // toolbar buttons are kept apart from the menu items
  }
  layout->addWidget(bar);
  layout->addStretch(1);
}

QWidget *CDravilDlg::BuildDeviceList() {
  auto *box = new QWidget(this);
  auto *layout = new QVBoxLayout(box);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  deviceList_ = new QTableWidget(4, 2, box);
  deviceList_->setObjectName("ctl1039");
  deviceList_->horizontalHeader()->hide();
  deviceList_->verticalHeader()->hide();
  deviceList_->setShowGrid(true);
  deviceList_->setSelectionBehavior(QAbstractItemView::SelectRows);
  deviceList_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  deviceList_->setFixedWidth(360);
  deviceList_->setColumnWidth(0, 75);
  deviceList_->horizontalHeader()->setStretchLastSection(true);
  const char *rows[] = {"Device", "Device ID", "Revision ID", "Flash size"};
  for (int r = 0; r < 4; ++r) {
    deviceList_->setItem(r, 0, new QTableWidgetItem(rows[r]));
    // SetDeviceInfo writes through item(row, 1) without a null test, so each row needs an item
    // here even while its text is empty.
    deviceList_->setItem(r, 1, new QTableWidgetItem(""));
    deviceList_->setRowHeight(r, 20);
  }
  // Four rows of 20 pixels plus the frame above and below, 82 pixels for a frame width of 1, so
  // that the rows fit without scrolling.
  deviceList_->setFixedHeight(4 * 20 + 2 * deviceList_->frameWidth());
  layout->addWidget(deviceList_);
  liveUpdate_ = new QCheckBox("Live Update", box);
  liveUpdate_->setObjectName("ctl1136");
  connect(liveUpdate_, &QCheckBox::toggled, this, &CDravilDlg::OnLiveUpdateToggled);
  layout->addWidget(liveUpdate_, 0, Qt::AlignRight);
  return box;
}

void CDravilDlg::BuildMenus() {
  for (const MenuEntry &m : MenuBar()) menus_[static_cast<int>(m.menu)] = menuBar()->addMenu(m.caption);
  for (const CommandEntry &c : CommandTable()) {
    QMenu *menu = nullptr;
    if (auto it = menus_.find(static_cast<int>(c.menu)); it != menus_.end()) menu = it->second;
    if (c.id == 0) {
      if (menu) menu->addSeparator();
      continue;
    }
    const bool tabMenu = c.menu == Menu::kDeviceTab || c.menu == Menu::kFileTab || c.menu == Menu::kExternalTab;
    // The external loader menu places its closing item itself, when loaders are selected.
    if (c.id == ids::kCloseExternalGrid) menu = nullptr;
    auto *action = new QAction(c.caption, this);
    action->setObjectName(QString("command%1").arg(c.id));
    action->setData(c.id);
    action->setEnabled(false);
    if (c.shortcut) action->setShortcut(QKeySequence(c.shortcut));  // window-wide: only while it is enabled
    const int id = c.id;
    connect(action, &QAction::triggered, this, [this, id] { Dispatch(id); });
    if (menu) {
      menu->addAction(action);
    } else if (!tabMenu) {
      addAction(action);  // a shortcut without a menu item
    }
    actions_.emplace(c.id, action);
  }
}

QAction *CDravilDlg::ActionOf(int id) const {
  auto it = actions_.find(id);
  return it == actions_.end() ? nullptr : it->second;
}

void CDravilDlg::SetCommandHandler(int id, std::function<void()> handler) {
  handlers_[id] = std::move(handler);
  // The menu action is stored under id and the toolbar button under -id, 32771 and -32771 for
  // kConnect, so one call enables both. A command may lack either. Setting a handler again
  // replaces the earlier one.
  for (int key : {id, -id}) {
    if (QAction *action = ActionOf(key)) action->setEnabled(true);
  }
}

// An unknown id and an empty function both give false, which also avoids the exception that
// calling an empty std::function throws. The enabled state of the action is not consulted, so a
// call by id also runs a command whose item is greyed.
bool CDravilDlg::Dispatch(int id) {
  auto it = handlers_.find(id);
  if (it == handlers_.end() || !it->second) return false;
  it->second();
  return true;
}

void CDravilDlg::EnableBankErase(bool enable) {
  for (int id : {ids::kEraseBank1, ids::kEraseBank2}) {
    // An item without a handler stays greyed whatever the caller asks, since choosing it would do
    // nothing.
    if (QAction *action = ActionOf(id)) action->setEnabled(enable && handlers_.count(id) != 0);
  }
}

void CDravilDlg::PauseLiveUpdate() {
  context_.Flags().targetBusy = true;
  state_.liveUpdateSuspended = true;
  WaitForLiveUpdateIdle(true);
  if (workers_) workers_->Watch().WaitUntilIdle();
}

void CDravilDlg::WaitForLiveUpdateIdle(bool pump) {
  for (int i = 0; i < 200 && !workers_->LiveUpdate().Idle(); ++i) {
    if (pump) ui_.PumpMessages();
    QThread::msleep(10);
  }
}

void CDravilDlg::ResumeLiveUpdate() {
  context_.Flags().targetBusy = false;
  state_.liveUpdateSuspended = false;
  if (workers_) workers_->LiveUpdate().Wake();
}

void CDravilDlg::SetDeviceInfo(InfoRow row, const std::string &text) {
  deviceList_->item(row, 1)->setText(QString::fromStdString(text));
}
void CDravilDlg::SetConnectionText(const std::string &text) { connectionText_->setText(QString::fromStdString(text)); }
void CDravilDlg::SetDeviceText(const std::string &text) { deviceText_->setText(QString::fromStdString(text)); }
void CDravilDlg::SetCoreText(const std::string &text) { coreText_->setText(QString::fromStdString(text)); }
void CDravilDlg::EnableLiveUpdateBox(bool enable) { liveUpdate_->setEnabled(enable); }

void CDravilDlg::ShowDeviceViewInvalid(bool showPlaceholder) {
  deviceTitle_->setText("Device Memory");
  tabs_->setTabText(0, "Device Memory");
  // Rearranges only when the device view is the current one, so a user looking at the file is not
  // moved away from it.
  if (showPlaceholder && view_ == CurrentView::kDevice) Arrange(CurrentView::kDevice);
}

void CDravilDlg::StartWorkers() { workers_->Watch().Start(); }

void CDravilDlg::DisconnectCommand() {
  context_.Connection().Disconnect();
  ShowDeviceView();
}

void CDravilDlg::RegisterHandlers() {
  SetCommandHandler(ids::kExit, [this] { close(); });
  for (int id : {ids::kConnect, ids::kDeviceTabConnect}) {
    SetCommandHandler(id, [this] {
      if (context_.Connection().Connect()) ReadMemoryView();
    });
  }
  SetCommandHandler(ids::kDisconnect, [this] { DisconnectCommand(); });
  SetCommandHandler(ids::kSettings, [this] { SettingsCommand(); });
  SetCommandHandler(ids::kMcuCore, [this] { CoreCommand(); });
  SetCommandHandler(ids::kSwvViewer, [this] { SwvDialog()->ShowViewer(); });
  SetCommandHandler(ids::kFirmwareUpdate, [this] { context_.Connection().FirmwareUpdate(startProgram); });
  SetCommandHandler(ids::kDeviceTabDisconnect, [this] { DisconnectCommand(); });
  SetCommandHandler(ids::kRead, [this] { ReadCommand(); });
  SetCommandHandler(ids::kDeviceMemoryView, [this] { ShowDeviceView(); });
  SetCommandHandler(ids::kBinaryFileView, [this] { ShowFileView(); });
  SetCommandHandler(ids::kSaveLogPanel, [this] { SaveLogPanel(); });
  SetCommandHandler(ids::kProgramManual, [this] { OpenManual("../Docs/Dravil UM.pdf"); });
  SetCommandHandler(ids::kHelp, [this] { OpenManual("../Docs/Dravil UM.pdf"); });
  SetCommandHandler(ids::kProbeManual, [this] { OpenManual("../Docs/Vortin_UM.pdf"); });
  SetCommandHandler(ids::kProbeV2Manual, [this] { OpenManual("../Docs/VortinV2_UM.pdf"); });
  SetCommandHandler(ids::kAddExternalLoader, [this] { AddExternalLoader(); });
  SetCommandHandler(ids::kOpenFile, [this] { OpenFile({}, true); });
  SetCommandHandler(ids::kFileTabOpen, [this] { OpenFile({}, false); });
  SetCommandHandler(ids::kCloseFile, [this] { CloseFile(); });
  SetCommandHandler(ids::kCompareDeviceWithFile, [this] { CompareDeviceWithFile(); });
  SetCommandHandler(ids::kCompareTwoFiles, [this] { CompareTwoFiles(); });
  for (int id : {ids::kSaveFileAs, ids::kFileTabSaveAs, ids::kDeviceTabSave}) {
    SetCommandHandler(id, [this] { SaveCommand(); });
  }
  SetCommandHandler(ids::kFileTabClose, [this] { CloseFile(); });
  SetCommandHandler(ids::kAbout, [this] {
    if (!about_) about_ = new CAboutDlg(context_.Paths().programFolder, this);
    about_->Refresh();
    about_->exec();
  });
  RegisterFlashHandlers();
}

void CDravilDlg::OpenManual(const char *relative) {
  const std::filesystem::path path = context_.Paths().programFolder / relative;
  if (!openDocument(path)) {
    // The message names the document as the program has always named it.
    std::string shown = relative;
    // The path is opened with forward slashes but shown with backslashes: ../Docs/Dravil UM.pdf
    // appears as ..\Docs\Dravil UM.pdf.
    for (char &c : shown) {
      if (c == '/') c = '\\';
    }
    ui_.ShowMessageBox("Can not open " + shown + "!", "Help Menu", BoxIcon::kError, QuietRule::kShow);
  }
}

void CDravilDlg::OnLiveUpdateToggled(bool on) {
  if (!on) coreText_->setText(status_text::kLiveUpdateDisabled);
  coreText_->setEnabled(on);
  PublishSnapshot();
  if (on && workers_) workers_->LiveUpdate().Wake();
}

void CDravilDlg::ShowTabMenu(const QPoint &at) {
  const int tab = tabs_->tabAt(at);
  // tabAt gives -1 beside the tabs. A right click on a tab in the background is ignored too, so
  // that the menu's commands concern the view on show.
  if (tab < 0 || tab != tabs_->currentIndex()) return;
  const Menu which = tab == 0 ? Menu::kDeviceTab : tab == 1 ? Menu::kFileTab : Menu::kNone;
  if (which == Menu::kNone) return;
  // The menu lives only for this call. Its actions belong to the window, and addAction does not
  // take them over, so they survive it.
  QMenu menu(this);
  for (const CommandEntry &c : CommandTable()) {
    if (c.menu == which) menu.addAction(ActionOf(c.id));
  }
  menu.exec(tabs_->mapToGlobal(at));
}

void CDravilDlg::keyPressEvent(QKeyEvent *event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      Dispatch(ids::kRead);
      event->accept();
      return;
    case Qt::Key_Escape:
      event->accept();  // never closes the window
      return;
    default: QMainWindow::keyPressEvent(event);
  }
}

void CDravilDlg::Initialise() {
  ui_.ShowWaitingPanel("Loading Configurations...", true, 10);
  LoadSettings();
  coreText_->setText(status_text::kNoMemoryLoaded);
  coreText_->setEnabled(false);
  liveUpdate_->setEnabled(false);
  if (const std::string &file = context_.Settings().file; !file.empty()) {
    // Only the name: the file is read when it is first needed.
    const std::filesystem::path remembered(file);
    tabs_->setTabText(1, QString("File : %1").arg(QString::fromStdString(remembered.filename().string())));
  }
  RestoreExternalLoaderMenu();
  ui_.HideWaitingPanel();
  Arrange(CurrentView::kDevice);
}

void CDravilDlg::LoadSettings() {
  context_.LoadSettings();
  const SettingsSection &settings = context_.Settings();
  address_->clear();
  for (const std::string &entry : settings.address_history) address_->addItem(QString::fromStdString(entry));
  address_->setEditText(QString::fromStdString(settings.address));
  size_->setText(QString::fromStdString(settings.size));
  dataWidth_ = settings.data_width;
  width_->setCurrentIndex(ItemOfWidth(dataWidth_));
}

void CDravilDlg::SaveSettings() {
  SettingsSection &s = context_.Settings();
  s.address = address_->currentText().toStdString();
  s.address_history.clear();
  for (int i = 0; i < address_->count() && i < kHistoryLength; ++i) {
    s.address_history.push_back(address_->itemText(i).toStdString());
  }
  s.size = size_->text().toStdString();
  s.data_width = dataWidth_;
  context_.SaveSettings();
}

void CDravilDlg::SaveLogPanel() {
  if (context_.SettingsFolderReady()) log_->SaveTo(context_.Paths().LogFile());
}

void CDravilDlg::ShutDown() {
  if (shutDown_) return;
  shutDown_ = true;
  if (swvDialog_) swvDialog_->CloseCapture();
  // Live update first, as a pause would; then the others. Each is waited for.
  state_.liveUpdateSuspended = true;
  workers_->StopAll();
  context_.Flags().targetBusy = false;
  RemoveExternalLoaderMenus();
  SaveSettings();
  SaveLogPanel();
}

namespace {

// The first local file among the dropped items.
std::filesystem::path FirstLocalFile(const QMimeData *data) {
  // An empty path stands for "nothing usable", and both drag handlers test for it. Further files
  // in the same drop are ignored.
  if (!data || !data->hasUrls()) return {};
  for (const QUrl &url : data->urls()) {
    if (url.isLocalFile()) return url.toLocalFile().toStdString();
  }
  return {};
}

}  // namespace

void CDravilDlg::dragEnterEvent(QDragEnterEvent *event) {
  // Qt delivers no drop unless the drag was accepted, so plain text and web links are turned away
  // while still being dragged.
  if (!FirstLocalFile(event->mimeData()).empty()) event->acceptProposedAction();
}

void CDravilDlg::dropEvent(QDropEvent *event) {
  const std::filesystem::path file = FirstLocalFile(event->mimeData());
  if (file.empty()) return;
  event->acceptProposedAction();
  if (fileDropped) fileDropped(file);
}

void CDravilDlg::closeEvent(QCloseEvent *event) {
  ShutDown();
  event->accept();
}
