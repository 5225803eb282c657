// The main window's memory views: the grids, the view commands, the Read command and going to an
// address, the address history, the data width, and what an edited cell does.
#include <QCheckBox>
#include <QItemSelectionModel>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTabBar>
#include <QTableView>
#include <QVBoxLayout>
#include <cstdio>

#include "session/status_texts.h"
#include "ui/grid/memory_grid_model.h"
#include "ui/grid/memory_grid_view.h"
#include "session/file_texts.h"
#include "ui/main_window.h"
#include "ui/qt_user_interface.h"
#include "ui/views/address_history.h"
#include "ui/views/cell_edit.h"
#include "ui/views/memory_cells.h"
#include "ui/views/view_rules.h"
#include "ui/window_workers.h"

namespace {

constexpr char kDataWrite[] = "Data write";

// A field's text as a number: hexadecimal, too large a value kept at 0xFFFFFFFF.
std::uint32_t FieldValue(const QString &text) {
  const auto value = ParseHexValue(text.toStdString());
  // A field without a leading hexadecimal digit, an empty one included, counts as 0 and is not
  // reported as an error.
  if (!value) return 0;
  return *value > 0xFFFFFFFF ? 0xFFFFFFFFu : static_cast<std::uint32_t>(*value);
}

// The lowest byte goes first: 0x12345678 with count 4 is stored as 78 56 34 12, and with count 2
// as 78 56. The count may not exceed 4, because a 32-bit value can't be shifted by 32 or more and
// the callers pass four-byte buffers.
void StoreLittleEndian(std::uint32_t value, std::uint8_t *bytes, std::uint32_t count) {
  for (std::uint32_t i = 0; i < count; ++i) bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace

std::uint32_t CDravilDlg::AddressFieldValue() const { return FieldValue(address_->currentText()); }
std::uint32_t CDravilDlg::SizeFieldValue() const { return FieldValue(size_->text()); }

void CDravilDlg::BuildGrids(QWidget *central, QVBoxLayout *layout) {
  deviceGrid_ = new MemoryGridView(central);
  deviceGrid_->setObjectName("ctl1071");
  MemoryGridModel *device = deviceGrid_->Model();
  device->SetDisplayLock(&state_.displayLock);
  device->SetEditable(true);
  device->beforeCell = [this](std::uint64_t row, int column) { BeforeDeviceCell(row, column); };
  deviceGrid_->mayEdit = [this](std::uint64_t row, int column) { return MayEditDevice(row, column); };
  connect(deviceGrid_, &MemoryGridView::cellEdited, this,
          [this](quint64 row, int column, const QString &text) { OnDeviceCellEdited(row, column, text); });
  connect(deviceGrid_, &MemoryGridView::visibleRangeChanged, this, &CDravilDlg::PublishSnapshot);
  deviceGrid_->hide();

  fileGrid_ = new MemoryGridView(central);
  fileGrid_->setObjectName("ctl1075");
  fileGrid_->Model()->SetEditable(true);
  connect(fileGrid_, &MemoryGridView::cellEdited, this,
          [this](quint64 row, int column, const QString &text) { OnFileCellEdited(row, column, text); });
  fileGrid_->hide();

  // The other side of a comparison of two files.
  secondGrid_ = new MemoryGridView(central);
  secondGrid_->setObjectName("ctl1120");
  secondGrid_->hide();

  // Stands in for the device view while it has no data: a grid without cells.
  placeholder_ = new QTableView(central);
  placeholder_->setObjectName("ctl1170");
  placeholder_->horizontalHeader()->hide();
  placeholder_->verticalHeader()->hide();

  for (MemoryGridView *grid : {deviceGrid_, fileGrid_, secondGrid_}) {
    connect(grid->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this, grid](const QModelIndex &current) {
              if (!current.isValid()) return;
              const auto [row, column] = MemoryGridModel::GridCellOf(current);
              SyncComparisonSelection(grid, row, column);
            });
  }

  // Side by side, each grid under its title; a column whose widgets are all hidden takes no room,
  // so one view fills the row and a comparison shares it.
  auto *row = new QHBoxLayout;
  row->setSpacing(6);
  for (const auto &[title, grids] : {std::pair<QWidget *, std::vector<QWidget *>>{deviceTitle_, {deviceGrid_, placeholder_}},
                                     {fileTitle_, {fileGrid_}},
                                     {secondTitle_, {secondGrid_}}}) {
    auto *column = new QVBoxLayout;
    column->addWidget(title);
    for (QWidget *grid : grids) column->addWidget(grid, 1);
    row->addLayout(column, 1);
  }
  layout->addLayout(row, 1);

  connect(tabs_, &QTabBar::currentChanged, this, &CDravilDlg::OnTabChanged);
  connect(address_, &QComboBox::activated, this, &CDravilDlg::OnHistoryChosen);
  connect(address_->lineEdit(), &QLineEdit::textEdited, this, [this](const QString &text) { addressText_ = text; });
  connect(size_, &QLineEdit::textEdited, this, [this](const QString &text) {
    if (view_ == CurrentView::kDevice) deviceViewSize_ = FieldValue(text);
  });
}

bool CDravilDlg::DeviceViewValid() const {
  const SessionFlags &flags = context_.Flags();
  return deviceShown_ && !flags.deviceMemoryNotRead && !flags.deviceMemoryInaccessible;
}

// setCurrentIndex emits currentChanged before it returns. Without the flag, OnTabChanged would
// take the program's own switch for a click and start ShowDeviceView or ShowFileView from inside
// Arrange.
void CDravilDlg::SelectTab(int index) {
  selectingTab_ = true;
  tabs_->setCurrentIndex(index);
  selectingTab_ = false;
}

void CDravilDlg::Arrange(CurrentView view) {
  view_ = view;
  const bool comparison = view == CurrentView::kComparison;
  const bool device = view == CurrentView::kDevice || (comparison && !comparingTwoFiles_);
  const bool file = view == CurrentView::kFile || comparison;
  const bool second = comparison && comparingTwoFiles_;
  const bool valid = DeviceViewValid();
  deviceTitle_->setVisible(device);
  liveUpdate_->setVisible(view == CurrentView::kDevice);
  deviceGrid_->setVisible(device && valid);
  placeholder_->setVisible(device && !valid);
  fileTitle_->setVisible(file);
  fileGrid_->setVisible(file);
  secondTitle_->setVisible(second);
  secondGrid_->setVisible(second);
  // A comparison's grids are only looked at; each view edits its own grid again when shown.
  deviceGrid_->Model()->SetEditable(view == CurrentView::kDevice);
  fileGrid_->Model()->SetEditable(view == CurrentView::kFile);
  SelectTab(comparison ? comparisonTabIndex_ : view == CurrentView::kDevice ? 0 : 1);
  PublishSnapshot();
}

void CDravilDlg::PublishSnapshot() {
  const bool deviceVisible = view_ == CurrentView::kDevice && deviceGrid_->isVisible();
  const auto [first, last] = deviceVisible ? deviceGrid_->VisibleRows() : std::pair<std::uint64_t, std::uint64_t>{0, 0};
  const int column = deviceGrid_->FirstVisibleColumn();
  const std::uint64_t rows = static_cast<std::uint64_t>(deviceGrid_->Model()->rowCount()) + 1;
  const bool checked = liveUpdate_->isChecked() && liveUpdate_->isEnabled();
  state_.snapshot.Update([&](ViewSnapshot &s) {
    s.view = view_;
    s.liveUpdateChecked = checked;
    s.firstVisibleRow = first;
    s.lastVisibleRow = last;
    s.firstVisibleColumn = column;
    s.rowCount = rows;
  });
}

void CDravilDlg::ShowDeviceBuffer(bool quiet) {
  if (!quiet) ui_.ShowWaitingPanel("Displaying target memory...", false, 0);
  {
    std::lock_guard display(state_.displayLock);
    rebuilding_ = true;
    state_.deviceBuffer.displayedWidth = dataWidth_;
    std::vector<ViewSpan> spans{ViewSpan{state_.deviceBuffer.base, state_.deviceBuffer.bytes.data(), state_.deviceBuffer.size}};
    deviceGrid_->Model()->SetCells(std::make_shared<MemoryCells>(ViewKind::kDevice, std::move(spans), dataWidth_));
    rebuilding_ = false;
  }
  deviceGrid_->ApplyGeometry();
  deviceShown_ = true;
  context_.Flags().deviceMemoryInaccessible = false;
  if (!quiet) ui_.HideWaitingPanel();
  PublishSnapshot();
}

void CDravilDlg::ShowFile(bool quiet) {
  CFileMng &file = context_.LoadedFile();
  if (!quiet) ui_.ShowWaitingPanel("Loading file...", false, 0);
  fileGrid_->Model()->SetCells(std::make_shared<MemoryCells>(ViewKind::kFile, FileSpans(file), dataWidth_));
  fileGrid_->ApplyGeometry();
  fileShownWidth_ = dataWidth_;
  fileTitle_->setText(QString::fromStdString(FileViewTitle(file)));
  ShowFileTab();
  if (!quiet) ui_.HideWaitingPanel();
}

void CDravilDlg::DetachFileGrid() {
  std::lock_guard display(state_.displayLock);
  fileGrid_->Model()->SetCells(nullptr);
  fileShownWidth_ = 0;
}

void CDravilDlg::ShowFileTab() {
  const CFileMng &file = context_.LoadedFile();
  if (!file.IsLoaded()) {
    tabs_->setTabText(1, "Binary File");
    return;
  }
  tabs_->setTabText(1, QString("File : %1%2").arg(QString::fromStdString(file.FileName()), context_.Files().Modified() ? "*" : ""));
}

void CDravilDlg::ShowDeviceView() {
  SessionFlags &flags = context_.Flags();
  if (!flags.targetBusy) workers_->LiveUpdate().Start();
  if (DeviceViewValid() && !flags.targetBusy &&
      (AddressFieldValue() != state_.deviceBuffer.base || dataWidth_ != state_.deviceBuffer.displayedWidth)) {
    if (ReadMemoryView() == 0) return;  // the read shows the view itself
  }
  Arrange(CurrentView::kDevice);
  if (!DeviceViewValid()) {
    coreText_->setText(status_text::kNoMemoryLoaded);
    liveUpdate_->setEnabled(false);
  } else {
    liveUpdate_->setEnabled(true);
    OnLiveUpdateToggled(liveUpdate_->isChecked());
    deviceGrid_->setFocus();
  }
  PublishSnapshot();
}

void CDravilDlg::ShowFileView() {
  // Live update stands back from any view but the memory views; it is let finish its cycle.
  view_ = CurrentView::kFile;
  PublishSnapshot();
  WaitForLiveUpdateIdle(false);
  if (!context_.LoadedFile().IsLoaded()) {
    // The remembered file opens without asking the first time; otherwise there is nothing to show.
    // A remembered file that no longer reads is forgotten (the open's own rule).
    const bool opened = context_.Files().FirstOpenPending() && !context_.Settings().file.empty() && OpenFile({}, false);
    if (!opened) ShowDeviceView();
    return;
  }
  if (fileShownWidth_ != dataWidth_) ShowFile();
  Arrange(CurrentView::kFile);
  coreText_->setText(status_text::kNoGridSelected);
  fileGrid_->setFocus();
}

void CDravilDlg::OnTabChanged(int index) {
  if (selectingTab_) return;
  if (index == 0) ShowDeviceView();
  if (index == 1) ShowFileView();
  if (index != 0 && index == comparisonTabIndex_) Arrange(CurrentView::kComparison);
}

void CDravilDlg::ReadCommand() {
  if (view_ == CurrentView::kDevice) {
    ReadMemoryView();
    return;
  }
  // In the file view the Read command reads nothing; it moves the cursor to the address in the
  // field.
  GoToAddress(AddressFieldValue());
}

// Searches the file grid only. With no cells set, the lookup is skipped and the same warning
// appears as for an address outside the spans. The history gets an address only once its cell is
// found.
void CDravilDlg::GoToAddress(std::uint32_t address) {
  const MemoryCells *cells = fileGrid_->Model()->Cells();
  const auto cell = cells ? cells->CellOfAddress(address) : std::nullopt;
  if (!cell) {
    ui_.LogMessage("Address out of range.", log_kind::kWarning, true);
    return;
  }
  AddAddressToHistory(address);
  fileGrid_->FocusCell(cell->first, cell->second);
}

// The box's own items are the stored history: they are copied out, reordered and put back.
// Selecting item 0 from code does not emit activated, so OnHistoryChosen is not called from here.
void CDravilDlg::AddAddressToHistory(std::uint32_t address) {
  std::vector<std::string> history;
  for (int i = 0; i < address_->count(); ++i) history.push_back(address_->itemText(i).toStdString());
  AddToAddressHistory(history, address);
  address_->clear();
  for (const std::string &entry : history) address_->addItem(QString::fromStdString(entry));
  address_->setCurrentIndex(0);
  addressText_ = address_->currentText();
}

void CDravilDlg::OnHistoryChosen(int index) {
  const QString chosen = address_->itemText(index);
  // Choosing the entry that is already in the field does nothing. Case is ignored, so 0x0800abcd
  // and 0x0800ABCD count as the same choice.
  if (chosen.isEmpty() || chosen.compare(addressText_, Qt::CaseInsensitive) == 0) return;
  addressText_ = chosen;
  if (view_ == CurrentView::kDevice) {
    deviceViewAddress_ = FieldValue(chosen);
    ReadMemoryView();
  } else {
    GoToAddress(FieldValue(chosen));
  }
}

void CDravilDlg::OnWidthChosen(int index) {
  const int width = WidthOfItem(index);
  const WidthAction action = WidthChangeAction(view_, dataWidth_, width);
  dataWidth_ = width;
  switch (action) {
    case WidthAction::kRedisplayFile: ShowFile(); break;
    case WidthAction::kRereadDevice:
      if (DeviceViewValid()) ReadMemoryView();
      break;
    case WidthAction::kEndComparison: {
      const bool twoFiles = comparingTwoFiles_;
      RemoveComparisonTab();
      ShowFile();
      if (twoFiles) {
        ShowFileView();
      } else {
        ShowDeviceView();
      }
      break;
    }
    case WidthAction::kNone:
    case WidthAction::kRereadExternal: break;
  }
}

// Row and column play no part here. Flash and OTP cells can be edited too, and are refused in
// OnDeviceCellEdited once their address is known.
bool CDravilDlg::MayEditDevice(std::uint64_t, int) { return context_.Flags().connected; }

void CDravilDlg::OnDeviceCellEdited(std::uint64_t row, int column, const QString &text) {
  const MemoryCells *cells = deviceGrid_->Model()->Cells();
  if (!cells || column < 1 || column >= cells->AsciiColumn()) return;
  const int width = cells->Width();
  {
    std::lock_guard display(state_.displayLock);
    if (text.trimmed().compare(QString::fromStdString(cells->Cell(row, column).text), Qt::CaseInsensitive) == 0) {
      return;  // nothing was changed
    }
  }
  workers_->Reader().Cancel();
  if (!context_.Connection().ConnectionCheck()) return;
  const std::uint32_t address =
      state_.deviceBuffer.base + static_cast<std::uint32_t>((row - 1) * kBytesPerRow) + static_cast<std::uint32_t>((column - 1) * width);
  const CellValue value = CheckCellValue(text.toStdString(), width, false);
  if (value.ok) {
    PauseLiveUpdate();
    const DeviceParameters &device = context_.Target().Device();
    const MemoryKind kind = KindOfAddress(address, device);
    ui_.ShowWaitingPanel(WritingText(kind), true, 2);
    const bool written = context_.Writer().WriteValue(address, value.value, width);
    ui_.HideWaitingPanel();
    if (!written) {
      ui_.LogMessage(InFlashRange(address, device) ? "Error occured during flash writing!\nThe Flash may be protected."
                                                   : "Error occured during memory writing!",
                     log_kind::kError, true);
    }
    ResumeLiveUpdate();
  } else {
    ui_.ShowMessageBox(value.refusal, kDataWrite, BoxIcon::kError, QuietRule::kSuppress);
  }
  // The view shows what the target holds now.
  if (ReadMemoryView() == 0 && deviceGrid_->isVisible() && deviceGrid_->Model()->rowCount() > 0) {
    deviceGrid_->FocusCell(row, column);
  }
}

void CDravilDlg::OnFileCellEdited(std::uint64_t row, int column, const QString &text) {
  const MemoryCells *cells = fileGrid_->Model()->Cells();
  if (!cells) return;
  const auto place = cells->OffsetOf(row, column);
  if (!place) return;
  const ViewSpan &span = cells->Spans()[place->first];
  const std::uint32_t offset = place->second;
  if (offset >= span.size) return;
  const int width = cells->Width();
  const CellValue value = CheckCellValue(text.toStdString(), width, true);
  if (!value.ok) {
    ui_.ShowMessageBox(value.refusal, kDataWrite, BoxIcon::kError, QuietRule::kSuppress);
    return;
  }
  const std::uint32_t count = std::min<std::uint32_t>(static_cast<std::uint32_t>(width), span.size - offset);
  if (count < static_cast<std::uint32_t>(width) && !FitsInBytes(value.value, count)) {
    ui_.LogMessage("Cursor is out of file!", log_kind::kError, false);
    return;
  }
  std::uint8_t bytes[4];
  StoreLittleEndian(value.value, bytes, count);
  if (!context_.LoadedFile().StoreBytes(place->first, offset, bytes, count)) return;
  fileGrid_->Model()->Refresh(row, column);
  fileGrid_->Model()->Refresh(row, cells->AsciiColumn());
  if (!context_.Files().Modified()) {
    context_.Files().SetModified(true);
    ShowFileTab();
  }
  fileGrid_->FocusCell(row, column, false);
}
