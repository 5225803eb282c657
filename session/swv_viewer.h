// The SWV viewer without its window: the clock and port it starts with (the "SWV" settings), the
// checks and steps of Start, Stop, Clear and Close, the status line, and the reader that brings
// the decoded text. The window's viewer shows a SwvViewerState, hands the fields back in it, and
// receives the reader's events on its own thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "session/swv_reader.h"

class AppContext;

// The port list's text at a position: "All", then "0" to "31".
std::string SwvPortText(int position);
// The whole list.
std::vector<std::string> SwvPortItems();
// The port's position in that list: "All" for 32 and above, port 0 below 0.
int SwvPortPosition(int port);
// The port StartSwvCapture takes for a position: 0xFF for "All".
std::uint8_t SwvPortOf(int position);

// "SWV Frequency: %d KHz  |   ITM Stimulus port: %s   |   Status: %s   |   Printf data number: %lu".
std::string SwvStatusLine(std::uint32_t swoClockHz, const std::string &port, bool running, bool overflow,
                          std::uint64_t dataCount);

struct SwvViewerState {
  std::string clock;  // the system clock field, in Hz
  int port = 1;       // the port list's position
  bool running = false;
};

class SwvViewer {
 public:
  // events: the reader's, called on its thread.
  SwvViewer(AppContext &context, SwvReader::Events events);

  // Opening: the clock and port from the settings.
  void Open(SwvViewerState &state);
  // Start: false when refused (the reason is logged) or when the capture did not start.
  bool Start(SwvViewerState &state);
  void Stop(SwvViewerState &state);
  // Clear: the reader holds still while the window empties its pane (clearPane) and the count
  // starts again.
  void Clear(const std::function<void()> &clearPane);
  // Close, also when the program ends or the capture was lost: the reader ended, the capture
  // stopped, the clock and port kept in the settings.
  void Close(SwvViewerState &state);
  // The capture was lost (the reader said so): logged with its box, then closed.
  void Lost(SwvViewerState &state);

  std::string StatusLine(const SwvViewerState &state) const;

 private:
  AppContext &context_;
  SwvReader reader_;
};
