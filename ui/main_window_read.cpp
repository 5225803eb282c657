// The main window's reading of device memory: the Read of a range, the rows brought in on demand
// while scrolling, and what the workers report back.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabBar>
#include <cstdio>
#include <new>

#include "common/status_code.h"
#include "target/error_messages.h"
#include "ui/grid/memory_grid_model.h"
#include "ui/grid/memory_grid_view.h"
#include "ui/main_window.h"
#include "ui/qt_user_interface.h"
#include "ui/views/memory_cells.h"
#include "ui/views/view_rules.h"
#include "ui/window_workers.h"

namespace {

// 0x10000000 bytes are 256 times 0x100000, the 256 MBytes named in the message of ReadMemoryView.
constexpr std::uint32_t kLargestView = 0x10000000;

QString Hex8(std::uint32_t value) { return QString::asprintf("0x%08X", value); }

}  // namespace

// Queued even when called on the window's own thread, so fn runs only after control is back in the
// event loop. BeforeDeviceCell relies on this to stay out of painting.
void CDravilDlg::Post(std::function<void()> fn) { QMetaObject::invokeMethod(this, std::move(fn), Qt::QueuedConnection); }

int CDravilDlg::ReadMemoryView() {
  SessionFlags &flags = context_.Flags();
  PauseLiveUpdate();
  if (!context_.Connection().ConnectionCheck()) {
    ResumeLiveUpdate();
    return 2;
  }
  PauseLiveUpdate();
  RemoveComparisonTab();
  const std::uint32_t address = AddressFieldValue();
  std::uint32_t size = SizeFieldValue();
  if (size > kLargestView) {
    size = kLargestView;
    char text[96];
    std::snprintf(text, sizeof text, "Read Size is too big. Only the first %d MBytes of data will be displayed.", 256);
    ui_.LogMessage(text, log_kind::kInfo, false);
    size_->setText(QString::asprintf("0x%06X", size));
  }
  ui_.ShowWaitingPanel("Reading target memory...", false, 0);

  // The new bytes come beside the old, so that a failed allocation leaves the view as it was.
  std::vector<std::uint8_t> fresh;
  try {
    fresh.assign(size, 0);
  } catch (const std::bad_alloc &) {
    ui_.HideWaitingPanel();
    ui_.LogMessage("Failed to allocate memory!", log_kind::kError, true);
    ResumeLiveUpdate();
    return 4;
  }
  workers_->Reader().Cancel();
  workers_->Reader().ResetReadState();
  deviceGrid_->scrollToTop();

  // A selected loader whose memory starts at 0 may claim the range; an external window always
  // goes through the loader that holds it.
  DeviceReads &reads = context_.DeviceMemoryReads();
  const DeviceReadRoute route = reads.RouteFor(address, context_.LoadedFile().Segments());
  reads.SetRoute(route);
  if (route.routed) {
    ui_.LogMessage(RoutedZoneLine(address, address + size, route.loaderName), log_kind::kWarning, false);
  }
  if (reads.ThroughLoader(address)) {
    LoaderState &loader = context_.Loader().State();
    loader.loaded = false;
    loader.initPending = true;
  }

  const std::uint32_t initial = std::min(size, kInitialReadLength);
  const DeviceReadResult read =
      initial == 0 ? DeviceReadResult{} : reads.Read(address, initial, fresh.data(), true);
  int rc = read.status;
  if (const std::optional<std::uint32_t> kept = reads.ReadBeforeFailure(read, address)) {
    ui_.LogMessage(FailedReadLine(read.failingAddress), log_kind::kError, false);
    size = *kept;
    fresh.resize(size);
    rc = status::kOk;
  }
  deviceTitle_->setText(QString("Target memory, Address range: [%1 %2]").arg(Hex8(address), Hex8(address + size)));

  if (rc != status::kOk) {
    ui_.HideWaitingPanel();
    tabs_->setTabText(0, "Device Memory not accessible.");
    if (context_.Connection().ConnectionCheck()) {
      if (context_.Options().ReadProtectionLevel() != 0) {
        ui_.LogMessage("Can not read memory!\nDisable Read Out Protection and retry.", log_kind::kWarning, true);
      } else {
        ui_.LogMessage("Can not read memory!", log_kind::kWarning, false);
      }
      deviceTitle_->setText("Device Memory not accessible.");
      flags.deviceMemoryInaccessible = true;
      Arrange(CurrentView::kDevice);
    }
    ResumeLiveUpdate();
    return 4;
  }

  {
    std::lock_guard display(state_.displayLock);
    rebuilding_ = true;
    deviceGrid_->Model()->SetCells(nullptr);
    state_.deviceBuffer.bytes.swap(fresh);
    state_.deviceBuffer.base = address;
    state_.deviceBuffer.size = size;
    state_.deviceBuffer.validLength = std::min(size, kInitialReadLength);
    ++state_.deviceBuffer.generation;
    rebuilding_ = false;
  }
  fresh = std::vector<std::uint8_t>();  // the old bytes go
  deviceRequests_ = RequestWindow{};
  deviceRequests_.initialLength = std::min(size, kInitialReadLength);

  ui_.HideWaitingPanel();
  AddAddressToHistory(address);
  ResumeLiveUpdate();
  workers_->Watch().Start();
  flags.deviceMemoryNotRead = false;
  ShowDeviceBuffer(false);
  tabs_->setTabText(0, QString(route.routed ? "External Memory @ %1 :" : "Device Memory @ %1 :").arg(Hex8(address)));
  deviceViewAddress_ = address;
  deviceViewSize_ = size;
  ShowDeviceView();
  width_->setCurrentIndex(ItemOfWidth(dataWidth_));
  return 0;
}

// Every cell of a row asks for the row, so that a request reads whole rows.
void CDravilDlg::BeforeDeviceCell(std::uint64_t row, int) {
  SessionFlags &flags = context_.Flags();
  // No request while a command holds the target, or while the view is being replaced.
  if (rebuilding_ || flags.targetBusy || view_ != CurrentView::kDevice) return;
  const std::uint64_t offset = (row - 1) * kBytesPerRow;
  if (offset > UINT32_MAX) return;
  const auto [first, last] = deviceGrid_->VisibleRows();
  CellAsked cell{state_.deviceBuffer.base, state_.deviceBuffer.size, static_cast<std::uint32_t>(offset), row, first, last,
                 static_cast<bool>(flags.connected), false, true};
  deviceRequests_.failingAddress = workers_->Reader().FailingAddress();
  if (!NeedsRequest(deviceRequests_, cell)) return;
  NoteRequest(deviceRequests_, cell);
  PublishSnapshot();

  flags.targetBusy = true;
  state_.liveUpdateSuspended = true;
  workers_->Watch().WaitUntilIdle();
  ui_.SetCellProviderRunning(true);
  const std::optional<int> result = workers_->Reader().Request(state_.deviceBuffer, state_.deviceBuffer.base + cell.offset);
  ui_.SetCellProviderRunning(false);
  state_.liveUpdateSuspended = false;
  // The reader marks the target busy itself when it found the connection gone.
  if (!flags.deviceMemoryInaccessible) flags.targetBusy = false;
  if (result && *result == status::kUsbError) {
    // Not in the middle of painting: the window changes a lot when the connection drops.
    Post([this] {
      context_.Connection().ResetConnectionState();
      ReportError(ui_, status::kUsbError, true);
    });
  }
}

void CDravilDlg::DeviceCellsChanged(std::uint64_t generation, const std::vector<std::uint32_t> &offsets) {
  if (generation != state_.deviceBuffer.generation) return;
  MemoryGridModel *model = deviceGrid_->Model();
  const MemoryCells *cells = model->Cells();
  if (!cells) return;
  for (std::uint32_t offset : offsets) {
    const std::uint64_t row = offset / kBytesPerRow + 1;
    model->MarkChanged(row, static_cast<int>(offset % kBytesPerRow) / cells->Width() + 1);
    model->Refresh(row, cells->AsciiColumn());
  }
}

void CDravilDlg::ShrinkDeviceView(std::uint32_t failingAddress) {
  if (failingAddress < state_.deviceBuffer.base || failingAddress - state_.deviceBuffer.base >= state_.deviceBuffer.size) return;
  {
    std::lock_guard display(state_.displayLock);
    state_.deviceBuffer.size = failingAddress - state_.deviceBuffer.base;
  }
  deviceGrid_->scrollToTop();
  ShowDeviceBuffer(true);
}

void CDravilDlg::ReaderLostConnection() {
  ShowDeviceViewInvalid(true);
  // ShowDeviceViewInvalid rearranges only a current device view; this call covers the file view as
  // well.
  Arrange(CurrentView::kDevice);
}

void CDravilDlg::WatchLostConnection() {
  if (!ui_.IsQuiet()) SelectTab(0);
  DisconnectCommand();
}
