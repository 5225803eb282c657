/*
 * Keeps what a test may want to check in two forms: typed records of lines and boxes, and one text
 * per call that fixes the order between them. The public methods take the same mutex, so calls
 * from several threads are stored whole and one after another. Asking for the quiet state and
 * pumping messages add no text; pumps are only counted. The reading methods return copies, which
 * stay unchanged while further calls come in.
 */
#include "tests/support/scripted_user_interface.h"

namespace {

const char *CaptionOfKind(int kind) {
  if (kind == log_kind::kWarning) return "Warning";
  if (kind == log_kind::kError || kind == log_kind::kRangeNote) return "Error";
  return "Information";
}

BoxIcon IconOfKind(int kind) {
  if (kind == log_kind::kWarning) return BoxIcon::kWarning;
  if (kind == log_kind::kError || kind == log_kind::kRangeNote) return BoxIcon::kError;
  return BoxIcon::kInformation;
}

}  // namespace

// The caller must already hold mutex_; it is not recursive, so locking it again here would
// deadlock.
void ScriptedUserInterface::Note(std::string call) { calls_.push_back(std::move(call)); }

void ScriptedUserInterface::LogMessage(std::string_view text, int kind, bool popup) {
  std::lock_guard lock(mutex_);
  // The box comes before the line, as in the window.
  if (popup && !quiet_) {
    boxes_.push_back({std::string(text), CaptionOfKind(kind), IconOfKind(kind), false});
    Note(std::string("box ") + CaptionOfKind(kind) + " " + std::string(text));
  }
  // The line is kept in quiet mode too, with popup as it was passed. Not quiet, an error popup "x"
  // gives "box Error x" and then the "log" text; quiet, only the latter.
  lines_.push_back({std::string(text), kind, popup});
  Note("log " + std::to_string(kind) + " " + (popup ? "1 " : "0 ") + std::string(text));
}

void ScriptedUserInterface::ShowMessageBox(std::string_view text, std::string_view caption, BoxIcon icon,
                                           QuietRule rule) {
  std::lock_guard lock(mutex_);
  // A suppressed box leaves no trace, neither in boxes_ nor in calls_.
  if (quiet_ && rule == QuietRule::kSuppress) return;
  boxes_.push_back({std::string(text), std::string(caption), icon, false});
  Note("box " + std::string(caption) + " " + std::string(text));
}

bool ScriptedUserInterface::AskOkCancel(std::string_view text, std::string_view caption, BoxIcon icon,
                                        QuietRule rule) {
  std::lock_guard lock(mutex_);
  // A suppressed question counts as OK, is not recorded and takes no answer from the queue, so
  // queued answers stay for questions that are really shown.
  if (quiet_ && rule == QuietRule::kSuppress) return true;
  boxes_.push_back({std::string(text), std::string(caption), icon, true});
  bool answer = true;
  if (!answers_.empty()) {
    answer = answers_.front();
    answers_.pop_front();
  }
  Note("ask " + std::string(caption) + " " + std::string(text) + (answer ? " -> OK" : " -> Cancel"));
  return answer;
}

void ScriptedUserInterface::ShowWaitingPanel(std::string_view text, bool animate, int step) {
  std::lock_guard lock(mutex_);
  panelShown_ = true;
  Note("panel.show " + std::string(text) + (animate ? " animated " + std::to_string(step) : ""));
}

bool ScriptedUserInterface::UpdateWaitingPanel(std::string_view text, int percent) {
  std::lock_guard lock(mutex_);
  Note("panel.update " + std::to_string(percent) + (text.empty() ? "" : " " + std::string(text)));
  // False before the first show and after a hide; an update does not bring the panel back.
  return panelShown_;
}

void ScriptedUserInterface::HideWaitingPanel() {
  std::lock_guard lock(mutex_);
  panelShown_ = false;
  Note("panel.hide");
}

void ScriptedUserInterface::SetProgramStatus(std::string_view text) {
  std::lock_guard lock(mutex_);
  Note("program.status " + std::string(text));
}

void ScriptedUserInterface::SetProgramProgress(int percent) {
  std::lock_guard lock(mutex_);
  Note("program.progress " + std::to_string(percent));
}

void ScriptedUserInterface::PumpMessages() {
  std::lock_guard lock(mutex_);
  ++pumps_;
}

bool ScriptedUserInterface::IsQuiet() const {
  std::lock_guard lock(mutex_);
  return quiet_;
}

void ScriptedUserInterface::QueueAnswers(std::initializer_list<bool> answers) {
  std::lock_guard lock(mutex_);
  answers_.insert(answers_.end(), answers.begin(), answers.end());
}

void ScriptedUserInterface::SetQuiet(bool quiet) {
  std::lock_guard lock(mutex_);
  quiet_ = quiet;
}

std::vector<ScriptedUserInterface::Line> ScriptedUserInterface::Lines() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

std::vector<ScriptedUserInterface::Box> ScriptedUserInterface::Boxes() const {
  std::lock_guard lock(mutex_);
  return boxes_;
}

std::vector<std::string> ScriptedUserInterface::Calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

int ScriptedUserInterface::Pumps() const {
  std::lock_guard lock(mutex_);
  return pumps_;
}
