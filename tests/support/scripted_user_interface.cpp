#include "tests/support/scripted_user_interface.h"

// The caller must already hold mutex_; it is not recursive, so locking it again here would
// deadlock.
void ScriptedUserInterface::Note(std::string call) { calls_.push_back(std::move(call)); }

void ScriptedUserInterface::PresentLine(std::string_view text, int kind, bool popup) {
  std::lock_guard lock(mutex_);
  lines_.push_back({std::string(text), kind, popup});
  Note("log " + std::to_string(kind) + " " + (popup ? "1 " : "0 ") + std::string(text));
}

bool ScriptedUserInterface::PresentBox(std::string_view text, std::string_view caption, BoxIcon icon,
                                       bool question) {
  std::lock_guard lock(mutex_);
  boxes_.push_back({std::string(text), std::string(caption), icon, question});
  if (!question) {
    Note("box " + std::string(caption) + " " + std::string(text));
    return true;
  }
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

void ScriptedUserInterface::QueueAnswers(std::initializer_list<bool> answers) {
  std::lock_guard lock(mutex_);
  answers_.insert(answers_.end(), answers.begin(), answers.end());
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
