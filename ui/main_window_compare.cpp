// The two comparisons of the main window: device memory against the loaded file, and the loaded
// file against a second one. The session computes what differs (comparison.h); the window reads,
// shows both sides in the comparison tab and colours the cells.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabBar>

#include "session/compared_sources.h"
#include "session/comparison.h"
#include "session/file_texts.h"
#include "ui/dialogs/start_address_dialog.h"
#include "ui/file_dialogs.h"
#include "ui/grid/memory_grid_model.h"
#include "ui/grid/memory_grid_view.h"
#include "ui/ids.h"
#include "ui/main_window.h"
#include "ui/qt_user_interface.h"

namespace {

std::vector<ViewSpan> SpansOf(const CFileMng &file) {
  std::vector<ViewSpan> spans;
  if (file.IsBinary()) {
    spans.push_back({0, file.Image().data(), file.ImageSize()});
  } else {
    for (const _DataSegment &s : file.Segments()) spans.push_back({s.start, s.data.data(), s.size});
  }
  return spans;
}

void LogLines(UserInterface &ui, const std::vector<ComparisonLine> &lines) {
  for (const ComparisonLine &line : lines) ui.LogMessage(line.text, line.kind, line.box);
}

}  // namespace

void CDravilDlg::RemoveComparisonTab() {
  if (comparisonTabIndex_ == 0) return;
  const int index = comparisonTabIndex_;
  comparisonTabIndex_ = 0;
  comparingTwoFiles_ = false;
  selectingTab_ = true;
  tabs_->removeTab(index);
  selectingTab_ = false;
  fileGrid_->Model()->ClearMarks();
  if (view_ == CurrentView::kComparison) view_ = CurrentView::kFile;
}

namespace {

void AddComparisonTab(QTabBar *tabs, int &index, const std::string &title) {
  if (index == 0) index = tabs->addTab(QString());
  tabs->setTabText(index, QString::fromStdString(title));
}

}  // namespace

void CDravilDlg::EndTargetViews() {
  // A comparison of two files does not involve the target and stays.
  if (comparisonTabIndex_ != 0 && !comparingTwoFiles_) RemoveComparisonTab();
  selectedExternalLoader_ = -1;
}

void CDravilDlg::SyncComparisonSelection(MemoryGridView *from, std::uint64_t row, int column) {
  if (view_ != CurrentView::kComparison || syncingSelection_) return;
  MemoryGridView *to = nullptr;
  std::uint32_t fromOffset = 0, toOffset = 0;
  if (comparingTwoFiles_) {
    to = from == fileGrid_ ? secondGrid_ : from == secondGrid_ ? fileGrid_ : nullptr;
    fromOffset = from == fileGrid_ ? firstOffset_ : secondOffset_;
    toOffset = from == fileGrid_ ? secondOffset_ : firstOffset_;
  } else {
    to = from == fileGrid_ ? deviceGrid_ : from == deviceGrid_ ? fileGrid_ : nullptr;
  }
  if (!to || !to->Model()->Cells()) return;
  const std::uint64_t target = SyncedRow(row, comparingTwoFiles_, fromOffset, toOffset);
  if (target >= to->Model()->Cells()->RowCount()) return;
  syncingSelection_ = true;
  to->FocusCell(target, column);
  syncingSelection_ = false;
}

void CDravilDlg::CompareTwoFiles() {
  PauseLiveUpdate();
  CFileMng &file = context_.LoadedFile();
  if (!file.IsLoaded() && !OpenFile({}, false)) {
    ResumeLiveUpdate();
    return;
  }
  if (file.ImageSize() > kLargestComparedFile) {
    ui_.LogMessage("File is too big. Cannot proceed comparison", log_kind::kWarning, false);
    ResumeLiveUpdate();
    return;
  }
  const std::optional<std::filesystem::path> chosen =
      askComparePath ? askComparePath() : AskFirmwareFilePath(this, false);
  if (!chosen) {
    ResumeLiveUpdate();
    return;
  }
  {
    // The second grid lets go of the old second file's bytes before they go.
    std::lock_guard display(state_.displayLock);
    secondGrid_->Model()->SetCells(nullptr);
  }
  secondFile_ = std::make_unique<CFileMng>(ui_);
  if (!secondFile_->Open(*chosen)) {
    ResumeLiveUpdate();
    return;
  }
  if (secondFile_->ImageSize() >= kTwoFileLimit) {
    ui_.LogMessage("File is too big. Cannot proceed comparison", log_kind::kWarning, false);
    ResumeLiveUpdate();
    return;
  }
  RemoveComparisonTab();
  ShowFile(true);
  {
    std::lock_guard display(state_.displayLock);
    secondGrid_->Model()->SetCells(std::make_shared<MemoryCells>(ViewKind::kFile, SpansOf(*secondFile_), dataWidth_));
  }
  secondGrid_->ApplyGeometry();
  secondTitle_->setText(QString::fromStdString(FileViewTitle(*secondFile_)));
  comparingTwoFiles_ = true;
  AddComparisonTab(tabs_, comparisonTabIndex_,
                   "Comparing [" + file.FileName() + "] and [" + secondFile_->FileName() + "]:");
  Arrange(CurrentView::kComparison);

  ui_.ShowWaitingPanel("Comparing in progress...", false, 0);
  const ComparisonResult result = ::CompareTwoFiles(ComparedOf(file), ComparedOf(*secondFile_), dataWidth_);
  firstOffset_ = result.firstOffset;
  secondOffset_ = result.secondOffset;
  fileGrid_->Model()->SetMarks(result.firstGrid);
  secondGrid_->Model()->SetMarks(result.secondGrid);
  ui_.HideWaitingPanel();
  LogLines(ui_, result.lines);
  // Live update works only in a memory view, which starts it again when shown.
  ResumeLiveUpdate();
}

void CDravilDlg::CompareDeviceWithFile() {
  SessionFlags &flags = context_.Flags();
  if (!context_.Connection().ConnectionCheck()) return;
  PauseLiveUpdate();
  comparingTwoFiles_ = false;
  CFileMng &file = context_.LoadedFile();
  if (!file.IsLoaded() && !OpenFile({}, false)) {
    ResumeLiveUpdate();
    return;
  }
  if (file.ImageSize() > kLargestComparedFile) {
    ui_.LogMessage("File is too big for comparison.", log_kind::kWarning, false);
    ResumeLiveUpdate();
    return;
  }
  std::uint32_t start = file.IsBinary() ? 0 : file.Segments().front().start;
  if (file.IsBinary()) {
    const std::optional<std::uint32_t> asked = StartAddressDialog()->Ask();
    if (!asked) {
      ResumeLiveUpdate();
      return;
    }
    start = *asked;
  }
  const ComparedFile compared = ComparedOf(file, start);
  size_->setText(QString::asprintf("0x%04X", static_cast<unsigned>(compared.Size())));
  address_->setEditText(QString::asprintf("0x%08X", start));

  // The device's bytes of every segment, packed one after the other.
  ui_.ShowWaitingPanel("Reading target memory...", false, 0);
  std::vector<std::uint8_t> device;
  const bool read = ReadComparedDevice(context_.DeviceMemoryReads(), compared, device);
  if (!read) {
    ui_.HideWaitingPanel();
    ui_.LogMessage("Comparison aborted!", log_kind::kError, false);
    ResumeLiveUpdate();
    return;
  }
  {
    std::lock_guard display(state_.displayLock);
    rebuilding_ = true;
    state_.deviceBuffer.bytes = std::move(device);
    state_.deviceBuffer.base = start;
    state_.deviceBuffer.size = static_cast<std::uint32_t>(state_.deviceBuffer.bytes.size());
    state_.deviceBuffer.validLength = state_.deviceBuffer.size;
    state_.deviceBuffer.displayedWidth = dataWidth_;
    ++state_.deviceBuffer.generation;
    std::vector<ViewSpan> spans;
    std::size_t offset = 0;
    for (const _DataSegment &segment : compared.segments) {
      spans.push_back({segment.start, state_.deviceBuffer.bytes.data() + offset, segment.size});
      offset += segment.size;
    }
    deviceGrid_->Model()->SetCells(std::make_shared<MemoryCells>(ViewKind::kDevice, std::move(spans), dataWidth_));
    rebuilding_ = false;
  }
  deviceGrid_->ApplyGeometry();
  deviceTitle_->setText(QString::asprintf("Target memory, Address range: [0x%08X 0x%08X]", start,
                                          static_cast<unsigned>(start + compared.Size())));
  deviceShown_ = true;
  flags.deviceMemoryInaccessible = false;
  flags.deviceMemoryNotRead = false;
  ShowFile(true);
  RemoveComparisonTab();
  AddComparisonTab(tabs_, comparisonTabIndex_, "Comparison: Device Memory Vs [" + file.FileName() + "]");
  Arrange(CurrentView::kComparison);

  ui_.UpdateWaitingPanel("The comparison is in progress...", 0);
  const ComparisonResult result = ::CompareDeviceWithFile(compared, state_.deviceBuffer.bytes, dataWidth_);
  fileGrid_->Model()->SetMarks(result.firstGrid);
  ui_.HideWaitingPanel();
  LogLines(ui_, result.lines);
  ResumeLiveUpdate();
}
