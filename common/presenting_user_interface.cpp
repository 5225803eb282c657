#include "common/presenting_user_interface.h"

#include "common/log_line.h"

void PresentingUserInterface::LogMessage(std::string_view text, int kind, bool popup) {
  if (popup && !IsQuiet() && MayShowBoxes()) {
    const LogKindStyle style = StyleOfLogKind(kind);
    PresentBox(text, style.caption, style.icon, false);
  }
  PresentLine(text, kind, popup);
}

void PresentingUserInterface::ShowMessageBox(std::string_view text, std::string_view caption, BoxIcon icon,
                                             QuietRule rule) {
  if (!MayShowBoxes() || (IsQuiet() && rule == QuietRule::kSuppress)) return;
  PresentBox(text, caption, icon, false);
}

bool PresentingUserInterface::AskOkCancel(std::string_view text, std::string_view caption, BoxIcon icon,
                                          QuietRule rule) {
  if (!MayShowBoxes() || (IsQuiet() && rule == QuietRule::kSuppress)) return true;
  return PresentBox(text, caption, icon, true);
}
