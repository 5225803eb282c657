#include "ui/window_workers.h"

#include <QCheckBox>
#include <cstdio>
#include <shared_mutex>

#include "common/status_code.h"
#include "session/core_state_name.h"
#include "session/status_texts.h"
#include "ui/grid/memory_grid_view.h"
#include "ui/main_window.h"
#include "ui/views/memory_cells.h"

WindowWorkers::WindowWorkers(CDravilDlg &window, AppContext &context, WindowState &state)
    : window_(window),
      context_(context),
      state_(state),
      watchHost_(window),
      reader_(*this, state.displayLock),
      liveUpdate_(*this, context, state),
      watch_(watchHost_, context, state) {}

// The reader calls back into this object, so its thread must end before the members are destroyed.
WindowWorkers::~WindowWorkers() { StopAll(); }

void WindowWorkers::StopAll() {
  liveUpdate_.Stop();
  reader_.Stop();
  watch_.Stop();
}

bool WindowWorkers::ConnectionAlive() {
  if (!context_.Flags().connected) return false;
  std::shared_lock link(context_.LinkLifetime());
  int state = 0;
  return context_.Target().ReadCoreState(&state) == status::kOk;
}

ReaderReadResult WindowWorkers::Read(std::uint32_t address, std::uint32_t length, std::uint8_t *into) {
  std::shared_lock link(context_.LinkLifetime());
  ReaderReadResult result;
  if (!context_.Flags().connected) {
    result.status = status::kNoTarget;
    return result;
  }
  const DeviceReadResult read = context_.DeviceMemoryReads().Read(address, length, into, false);
  result.status = read.status;
  result.failingKnown = read.failingKnown;
  result.failingAddress = read.failingAddress;
  return result;
}

std::pair<std::uint64_t, std::uint64_t> WindowWorkers::VisibleRows() {
  const ViewSnapshot snapshot = state_.snapshot.Get();
  return {snapshot.firstVisibleRow, snapshot.lastVisibleRow};
}

void WindowWorkers::ConnectionLost() {
  SessionFlags &flags = context_.Flags();
  flags.targetBusy = true;
  flags.deviceMemoryNotRead = true;
  flags.deviceMemoryInaccessible = true;
  window_.Post([w = &window_] { w->ReaderLostConnection(); });
}

void WindowWorkers::ShrinkTo(std::uint32_t failingAddress) {
  context_.Ui().LogMessage(FailedReadLine(failingAddress), log_kind::kError, false);
  window_.Post([w = &window_, failingAddress] { w->ShrinkDeviceView(failingAddress); });
}

void WindowWorkers::ScrollToTop() {
  window_.Post([w = &window_] { w->DeviceGrid()->scrollToTop(); });
}

bool WindowWorkers::Enabled() { return state_.snapshot.Get().liveUpdateChecked; }

std::optional<WatchedRange> WindowWorkers::Range() {
  const SessionFlags &flags = context_.Flags();
  if (!flags.connected || flags.deviceMemoryNotRead || flags.deviceMemoryInaccessible) return std::nullopt;
  const ViewSnapshot snapshot = state_.snapshot.Get();
  if (snapshot.view != CurrentView::kDevice || snapshot.firstVisibleColumn != 0 || snapshot.rowCount <= 1 ||
      snapshot.firstVisibleRow == 0) {
    return std::nullopt;
  }
  std::lock_guard display(state_.displayLock);
  MemoryViewBuffer &buffer = state_.deviceBuffer;
  const std::uint64_t start = (snapshot.firstVisibleRow - 1) * kBytesPerRow;
  const std::uint64_t end = std::min<std::uint64_t>(snapshot.lastVisibleRow * kBytesPerRow, buffer.size);
  if (start >= end || end > buffer.bytes.size()) return std::nullopt;
  WatchedRange range;
  range.buffer = &buffer;
  range.generation = buffer.generation;
  range.address = buffer.base + static_cast<std::uint32_t>(start);
  range.offset = static_cast<std::uint32_t>(start);
  range.length = static_cast<std::uint32_t>(end - start);
  range.width = buffer.displayedWidth == 0 ? 4 : buffer.displayedWidth;
  return range;
}

int WindowWorkers::CoreState() {
  VortinDBG &target = context_.Target();
  return ReadShownCoreState(target.Probe(), context_.Ui(), target.Settings().access_port);
}

void WindowWorkers::ShowCoreState(int state) {
  window_.Post([w = &window_, state] {
    if (w->LiveUpdateBox()->isChecked()) w->SetCoreText(status_text::CoreState(CoreStateNameOf(state)));
  });
}

bool WindowWorkers::Read(const WatchedRange &range, std::uint8_t *into) {
  DeviceReads &reads = context_.DeviceMemoryReads();
  // Each cycle through a loader runs its Init first.
  if (reads.ThroughLoader(range.address)) context_.Loader().State().initPending = true;
  return reads.Read(range.address, range.length, into, false).status == status::kOk;
}

void WindowWorkers::CellsChanged(std::uint64_t generation, std::vector<std::uint32_t> offsets) {
  // The generation travels with the offsets, which mean something only for the bytes they were
  // compared against.
  window_.Post([w = &window_, generation, offsets = std::move(offsets)] { w->DeviceCellsChanged(generation, offsets); });
}

void WindowWorkers::WatchHost::ConnectionLost() {
  // Unlike the reader's ConnectionLost, this sets no shared flags itself and leaves the whole
  // reaction to the window.
  window.Post([w = &window] { w->WatchLostConnection(); });
}
