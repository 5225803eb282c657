// How the core reaches the user: log lines, message boxes and questions, the waiting panel, the
// program dialog's status and bar, and the event pump. The window implements it; tests use a
// scripted one. The core never knows which it talks to.
#pragma once

#include <string_view>

// Kinds of log line: 0 plain, 1 information, 2 success, 3 note, 4 warning, 5 error, 6 range note.
// Any other value behaves as 0.
namespace log_kind {
inline constexpr int kPlain = 0;
inline constexpr int kInfo = 1;
inline constexpr int kSuccess = 2;
inline constexpr int kNote = 3;
inline constexpr int kWarning = 4;
inline constexpr int kError = 5;
inline constexpr int kRangeNote = 6;
}  // namespace log_kind

enum class BoxIcon { kNone, kInformation, kWarning, kError };

// While the quiet flag is set no box is shown and every question counts as answered OK, except for
// the few boxes that must be shown even then.
enum class QuietRule { kSuppress, kShow };

class UserInterface {
 public:
  virtual ~UserInterface() = default;

  // One line in the log panel; with popup (and not quiet) the kind's message box comes first.
  // Callable from any thread; a worker never gets a box.
  virtual void LogMessage(std::string_view text, int kind, bool popup) = 0;

  // An OK-only box, not logged.
  virtual void ShowMessageBox(std::string_view text, std::string_view caption, BoxIcon icon,
                              QuietRule rule = QuietRule::kSuppress) = 0;
  // True for OK.
  virtual bool AskOkCancel(std::string_view text, std::string_view caption, BoxIcon icon,
                           QuietRule rule = QuietRule::kSuppress) = 0;

  // The waiting panel: shown with a text, optionally animated (a step of step x 10 ms); an update
  // with an empty text keeps the text, a percent above 100 keeps the bar; false when not shown.
  virtual void ShowWaitingPanel(std::string_view text, bool animate, int step) = 0;
  virtual bool UpdateWaitingPanel(std::string_view text, int percent) = 0;
  virtual void HideWaitingPanel() = 0;

  // The program dialog's status text and bar (nothing when no program dialog is open).
  virtual void SetProgramStatus(std::string_view text) = 0;
  virtual void SetProgramProgress(int percent) = 0;

  // Lets the window handle its events during long loops; does nothing off the window's thread.
  virtual void PumpMessages() = 0;

  virtual bool IsQuiet() const = 0;
};
