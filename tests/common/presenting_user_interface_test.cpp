// The rules every front end shares: the box before its line, nothing shown while quiet unless it
// must be, and no box off the thread that may show one.
#include "common/presenting_user_interface.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class RecordingInterface : public PresentingUserInterface {
 public:
  std::vector<std::string> shown;
  bool answer = false;
  bool boxesAllowed = true;

  void ShowWaitingPanel(std::string_view, bool, int) override {}
  bool UpdateWaitingPanel(std::string_view, int) override { return false; }
  void HideWaitingPanel() override {}
  void SetProgramStatus(std::string_view) override {}
  void SetProgramProgress(int) override {}
  void PumpMessages() override {}

 protected:
  bool MayShowBoxes() const override { return boxesAllowed; }
  void PresentLine(std::string_view text, int kind, bool popup) override {
    shown.push_back("line " + std::to_string(kind) + (popup ? " asked " : " ") + std::string(text));
  }
  bool PresentBox(std::string_view text, std::string_view caption, BoxIcon, bool question) override {
    shown.push_back(std::string(question ? "ask " : "box ") + std::string(caption) + " " + std::string(text));
    return question ? answer : true;
  }
};

TEST(PresentingUserInterface, TheBoxComesBeforeItsLineWithTheCaptionOfTheKind) {
  RecordingInterface ui;
  ui.LogMessage("failed", 5, true);
  ui.LogMessage("careful", 4, true);
  ui.LogMessage("done", 2, false);
  EXPECT_EQ(ui.shown, (std::vector<std::string>{"box Error failed", "line 5 asked failed", "box Warning careful",
                                                "line 4 asked careful", "line 2 done"}));
  EXPECT_FALSE(ui.AskOkCancel("Go on?", "Dravil", BoxIcon::kWarning, QuietRule::kSuppress));
}

TEST(PresentingUserInterface, QuietShowsOnlyWhatMustBeShownAndAnswersOk) {
  RecordingInterface ui;
  ui.SetQuiet(true);
  EXPECT_TRUE(ui.IsQuiet());
  ui.LogMessage("failed", 5, true);
  ui.ShowMessageBox("hidden", "Dravil", BoxIcon::kError, QuietRule::kSuppress);
  EXPECT_TRUE(ui.AskOkCancel("Erase?", "Dravil", BoxIcon::kWarning, QuietRule::kSuppress));
  ui.ShowMessageBox("shown", "Dravil", BoxIcon::kError, QuietRule::kShow);
  EXPECT_FALSE(ui.AskOkCancel("Two probes?", "Dravil", BoxIcon::kWarning, QuietRule::kShow));
  EXPECT_EQ(ui.shown, (std::vector<std::string>{"line 5 asked failed", "box Dravil shown", "ask Dravil Two probes?"}));
}

TEST(PresentingUserInterface, OffItsThreadALineIsStillPresentedButNoBox) {
  RecordingInterface ui;
  ui.boxesAllowed = false;
  ui.LogMessage("lost", 5, true);
  ui.ShowMessageBox("must", "Dravil", BoxIcon::kError, QuietRule::kShow);
  EXPECT_TRUE(ui.AskOkCancel("Go on?", "Dravil", BoxIcon::kWarning, QuietRule::kShow));
  EXPECT_EQ(ui.shown, (std::vector<std::string>{"line 5 asked lost"}));
}

}  // namespace
