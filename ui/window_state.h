// What the main window shares with its workers, beside the session: the display lock, the view
// snapshot the workers read instead of widgets, the live-update flags, and the bytes the Device
// Memory view shows.
#pragma once

#include <atomic>
#include <mutex>

#include "ui/views/memory_view_buffer.h"
#include "ui/views/view_snapshot.h"

struct WindowState {
  explicit WindowState(std::recursive_mutex &lock) : displayLock(lock) {}
  // Held by every writer into a view buffer, by the cell formatting, while a view is rebuilt and
  // by every loader operation (the session's display lock).
  std::recursive_mutex &displayLock;
  // What the window shows, published on its thread for the workers.
  ViewSnapshotBox snapshot;
  // Live update stands back (a command, or a cell asking for its rows).
  std::atomic<bool> liveUpdateSuspended{false};
  // Live update is using the target.
  std::atomic<bool> liveUpdateInCycle{false};
  MemoryViewBuffer deviceBuffer;
};
