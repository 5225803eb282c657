// What the main window shows of the two comparisons, which the session runs: both sides in the
// comparison tab, the differing cells coloured, and the selection kept in step between the grids.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabBar>

#include "session/comparison.h"
#include "session/file_texts.h"
#include "ui/file_dialogs.h"
#include "ui/grid/memory_grid_model.h"
#include "ui/grid/memory_grid_view.h"
#include "ui/ids.h"
#include "ui/main_window.h"
#include "ui/qt_user_interface.h"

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

std::optional<std::filesystem::path> CDravilDlg::AskComparePath() {
  return askComparePath ? askComparePath() : AskFirmwareFilePath(this, false);
}

void CDravilDlg::ReleaseSecondFile() {
  std::lock_guard display(state_.displayLock);
  secondGrid_->Model()->SetCells(nullptr);
}

void CDravilDlg::ShowTwoFileComparison(const CFileMng &second, const std::string &title,
                                       const ComparisonResult &result) {
  RemoveComparisonTab();
  ShowFile(true);
  {
    std::lock_guard display(state_.displayLock);
    secondGrid_->Model()->SetCells(std::make_shared<MemoryCells>(ViewKind::kFile, FileSpans(second), dataWidth_));
  }
  secondGrid_->ApplyGeometry();
  secondTitle_->setText(QString::fromStdString(FileViewTitle(second)));
  comparingTwoFiles_ = true;
  AddComparisonTab(tabs_, comparisonTabIndex_, title);
  Arrange(CurrentView::kComparison);
  firstOffset_ = result.firstOffset;
  secondOffset_ = result.secondOffset;
  fileGrid_->Model()->SetMarks(result.firstGrid);
  secondGrid_->Model()->SetMarks(result.secondGrid);
}

void CDravilDlg::ShowComparedRange(std::uint32_t start, std::uint64_t size) {
  size_->setText(QString::asprintf("0x%04X", static_cast<unsigned>(size)));
  address_->setEditText(QString::asprintf("0x%08X", start));
}

void CDravilDlg::ShowDeviceComparison(const ComparedFile &compared, std::vector<std::uint8_t> device,
                                      const std::string &title, const ComparisonResult &result) {
  const std::uint32_t start = compared.Start();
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
  ShowFile(true);
  RemoveComparisonTab();
  AddComparisonTab(tabs_, comparisonTabIndex_, title);
  Arrange(CurrentView::kComparison);
  fileGrid_->Model()->SetMarks(result.firstGrid);
}
