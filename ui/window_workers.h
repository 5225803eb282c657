// The window's three workers (on-demand reader, live update, connection watch) and what each
// needs of the window: the probe through the target-access object, the view buffer under the
// display lock, the published view snapshot, and posts back to the window for every change.
#pragma once

#include "ui/connection/connection_watch.h"
#include "ui/connection/live_update.h"
#include "ui/views/on_demand_reader.h"

class CDravilDlg;

class WindowWorkers : private OnDemandReader::Host, private LiveUpdateWorker::Host {
 public:
  WindowWorkers(CDravilDlg &window, AppContext &context, WindowState &state);
  ~WindowWorkers() override;

  OnDemandReader &Reader() { return reader_; }
  LiveUpdateWorker &LiveUpdate() { return liveUpdate_; }
  ConnectionWatch &Watch() { return watch_; }
  // Ends every worker; each is waited for.
  void StopAll();

 private:
  // The reader's needs.
  bool ConnectionAlive() override;
  ReaderReadResult Read(std::uint32_t address, std::uint32_t length, std::uint8_t *into) override;
  std::pair<std::uint64_t, std::uint64_t> VisibleRows() override;
  void ConnectionLost() override;
  void ShrinkTo(std::uint32_t failingAddress) override;
  void ScrollToTop() override;
  // Live update's.
  bool Enabled() override;
  std::optional<WatchedRange> Range() override;
  int CoreState() override;
  void ShowCoreState(int state) override;
  bool Read(const WatchedRange &range, std::uint8_t *into) override;
  void CellsChanged(std::uint64_t generation, std::vector<std::uint32_t> offsets) override;
  // The connection watch's, apart: its ConnectionLost means another thing than the reader's.
  struct WatchHost : ConnectionWatch::Host {
    explicit WatchHost(CDravilDlg &w) : window(w) {}
    void ConnectionLost() override;
    CDravilDlg &window;
  };

  CDravilDlg &window_;
  AppContext &context_;
  WindowState &state_;
  WatchHost watchHost_;
  OnDemandReader reader_;
  LiveUpdateWorker liveUpdate_;
  ConnectionWatch watch_;
};
