/*
 * Sends log lines, questions and progress to one stream and keeps every log line for later
 * searches. The waiting panel and the program bar both end in Progress, sharing task_, shown_ and
 * started_. On a terminal the progress line stays open without a newline, so other output calls
 * EndProgress first; the next Progress call then starts a new line and clock.
 */
#include "cli/terminal_user_interface.h"

#include <algorithm>

namespace {

const char *KindName(int kind) {
  switch (kind) {
    case 4: return "warning";
    case 5:
    case 6: return "error";
    default: return "info";
  }
}

}  // namespace

TerminalUserInterface::TerminalUserInterface(std::FILE *err, std::FILE *in, bool terminal, bool yes, bool quiet)
    : err_(err), in_(in), terminal_(terminal), yes_(yes), quiet_(quiet) {}

bool TerminalUserInterface::Logged(const std::string &prefix, std::size_t from) const {
  for (std::size_t i = from; i < lines_.size(); ++i) {
    if (lines_[i].rfind(prefix, 0) == 0) return true;
  }
  return false;
}

std::string TerminalUserInterface::After(const std::string &prefix, std::size_t from) const {
  // Runs backwards to find the newest match; i stays one above the index, so the unsigned counter
  // can stop at from even when that is 0.
  for (std::size_t i = lines_.size(); i > from; --i) {
    if (lines_[i - 1].rfind(prefix, 0) == 0) return lines_[i - 1].substr(prefix.size());
  }
  return {};
}

void TerminalUserInterface::PresentLine(std::string_view text, int kind, bool) {
  // Stored before the quiet check, so Logged and After also find lines that were not printed.
  lines_.emplace_back(text);
  if (kind == 5 || kind == 6) errors_.emplace_back(text);
  if (quiet_ && kind != 4 && kind != 5 && kind != 6) return;
  EndProgress();
  // Continuation lines line up under the text, as in the window's log.
  std::string line(text);
  for (std::size_t at = line.find('\n'); at != std::string::npos; at = line.find('\n', at + 1)) {
    // Nine spaces: the kind padded to seven, then the colon and a blank.
    line.insert(at + 1, "         ");
  }
  std::fprintf(err_, "%-7s: %s\n", KindName(kind), line.c_str());
  std::fflush(err_);
}

bool TerminalUserInterface::PresentBox(std::string_view text, std::string_view, BoxIcon, bool question) {
  if (!question) return true;  // the line that goes with a box says it
  EndProgress();
  std::string asked(text);
  std::replace(asked.begin(), asked.end(), '\n', ' ');
  if (yes_) {
    std::fprintf(err_, "question: %s [answered OK by --yes]\n", asked.c_str());
    return true;
  }
  if (!terminal_) {
    std::fprintf(err_, "question: %s [no terminal to ask: answered Cancel; --yes answers OK]\n", asked.c_str());
    declined_ = true;
    return false;
  }
  std::fprintf(err_, "question: %s [y/N] ", asked.c_str());
  std::fflush(err_);
  // End of input or an empty line counts as a refusal.
  char answer[16] = {};
  const bool ok = std::fgets(answer, sizeof answer, in_) && (answer[0] == 'y' || answer[0] == 'Y');
  if (!ok) declined_ = true;
  return ok;
}

void TerminalUserInterface::Progress(int percent) {
  if (quiet_) return;
  percent = std::clamp(percent, 0, 100);
  if (!progressOpen_) {
    progressOpen_ = true;
    started_ = std::chrono::steady_clock::now();
    // No percent equals -1, so the first call draws even at 0.
    shown_ = -1;
  }
  if (terminal_) {
    if (percent == shown_) return;
    const int filled = percent * 30 / 100;
    std::string rate;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
    // The rate waits 0.2 s for a usable time. With 1048576 bytes, 50% after 2 s shows 256.0 KB/s.
    if (workBytes_ != 0 && seconds > 0.2) {
      char text[32];
      std::snprintf(text, sizeof text, " %6.1f KB/s", static_cast<double>(workBytes_) * percent / 100 / 1024 / seconds);
      rate = text;
    }
    // The carriage return redraws over the old line; fixed widths for task, bar and percent keep
    // the columns in place.
    std::fprintf(err_, "\r%-40.40s [%-30s] %3d%%%s", task_.c_str(), std::string(filled, '#').c_str(), percent,
                 rate.c_str());
  } else {
    // In a pipe, a line at each quarter.
    if (shown_ >= 0 && percent / 25 == shown_ / 25) return;
    // Skipped calls leave shown_ alone: after 10, 20 prints nothing, but 30 does, as 30 / 25 is 1.
    std::fprintf(err_, "progress: %s %d%%\n", task_.c_str(), percent);
  }
  shown_ = percent;
  std::fflush(err_);
}

void TerminalUserInterface::EndProgress() {
  if (!progressOpen_) return;
  progressOpen_ = false;
  if (terminal_) {
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
    std::fprintf(err_, " %.1f s\n", seconds);
  }
}

void TerminalUserInterface::ShowWaitingPanel(std::string_view text, bool, int) {
  task_ = text;
  Progress(0);
}

bool TerminalUserInterface::UpdateWaitingPanel(std::string_view text, int percent) {
  if (!text.empty()) task_ = text;
  // A percent above 100 changes only the text, which shows at the next redraw.
  if (percent <= 100) Progress(percent);
  return true;
}

void TerminalUserInterface::HideWaitingPanel() { EndProgress(); }

void TerminalUserInterface::SetProgramStatus(std::string_view text) {
  // An empty status leaves the task and an open progress line untouched.
  if (text.empty()) return;
  EndProgress();
  task_ = text;
  if (!quiet_) {
    std::fprintf(err_, "status : %s\n", task_.c_str());
    std::fflush(err_);
  }
}

void TerminalUserInterface::SetProgramProgress(int percent) { Progress(percent); }
