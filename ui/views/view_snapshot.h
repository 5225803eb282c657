// What the window shows, published by the user-interface thread for the workers, which never
// touch widgets: the current view, the grid's visible range and the live update box.
#pragma once

#include <cstdint>
#include <mutex>

enum class CurrentView { kDevice, kFile, kExternal, kComparison };

struct ViewSnapshot {
  CurrentView view = CurrentView::kDevice;
  bool liveUpdateChecked = false;
  std::uint64_t firstVisibleRow = 0;  // grid rows; 0 when the grid has none
  std::uint64_t lastVisibleRow = 0;
  int firstVisibleColumn = 0;         // 0: not scrolled sideways
  std::uint64_t rowCount = 0;         // grid rows, the header included
};

class ViewSnapshotBox {
 public:
  ViewSnapshot Get() const {
    std::lock_guard lock(mutex_);
    return snapshot_;
  }
  template <typename Change>
  void Update(Change change) {
    std::lock_guard lock(mutex_);
    change(snapshot_);
  }

 private:
  mutable std::mutex mutex_;
  ViewSnapshot snapshot_;
};
