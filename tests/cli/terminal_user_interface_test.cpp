// The command-line tool's user interface: lines with their kind and continuation, progress as a
// few plain lines in a pipe and one redrawn line on a terminal, and the three ways a question ends.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "cli/terminal_user_interface.h"

namespace {

std::string Contents(std::FILE *file) {
  std::fflush(file);
  std::rewind(file);
  std::string out;
  for (int c; (c = std::fgetc(file)) != EOF;) out += static_cast<char>(c);
  return out;
}

// As the core asks: through the upward interface.
bool Ask(UserInterface &ui, const char *text, const char *caption, BoxIcon icon) {
  return ui.AskOkCancel(text, caption, icon);
}

struct Files {
  Files() : err(std::tmpfile()), in(std::tmpfile()) {}
  ~Files() {
    std::fclose(err);
    std::fclose(in);
  }
  std::FILE *err;
  std::FILE *in;
};

TEST(TerminalUserInterface, LinesAndProgressInAPipe) {
  Files f;
  TerminalUserInterface ui(f.err, f.in, false, false, false);
  ui.LogMessage("Two lines:\nthe second", log_kind::kInfo, false);
  ui.ShowWaitingPanel("Erasing", false, 0);
  for (int p = 0; p <= 100; p += 5) ui.UpdateWaitingPanel("", p);
  ui.HideWaitingPanel();
  ui.LogMessage("Failed.", log_kind::kError, true);
  EXPECT_EQ(Contents(f.err),
            "info   : Two lines:\n         the second\n"
            "progress: Erasing 0%\nprogress: Erasing 25%\nprogress: Erasing 50%\nprogress: Erasing 75%\n"
            "progress: Erasing 100%\n"
            "error  : Failed.\n");
  EXPECT_EQ(ui.Errors(), std::vector<std::string>{"Failed."});
}

TEST(TerminalUserInterface, QuietKeepsWarningsAndErrors) {
  Files f;
  TerminalUserInterface ui(f.err, f.in, false, false, true);
  ui.LogMessage("Connected.", log_kind::kInfo, false);
  ui.SetProgramStatus("Flash memory programming...");
  ui.SetProgramProgress(50);
  ui.LogMessage("Careful.", log_kind::kWarning, false);
  EXPECT_EQ(Contents(f.err), "warning: Careful.\n");
  EXPECT_TRUE(ui.Logged("Connected"));
}

TEST(TerminalUserInterface, QuestionsAreAnsweredByYesByTheUserOrRefused) {
  {
    Files f;
    TerminalUserInterface ui(f.err, f.in, false, true, false);
    EXPECT_TRUE(Ask(ui, "Erase?", "", BoxIcon::kWarning));
    EXPECT_FALSE(ui.Declined());
  }
  {
    Files f;
    TerminalUserInterface ui(f.err, f.in, false, false, false);
    EXPECT_FALSE(Ask(ui, "Erase?", "", BoxIcon::kWarning));
    EXPECT_TRUE(ui.Declined());
    EXPECT_NE(Contents(f.err).find("no terminal to ask"), std::string::npos);
  }
  for (const auto &[answer, ok] : {std::pair{"y\n", true}, {"n\n", false}, {"", false}}) {
    Files f;
    std::fputs(answer, f.in);
    std::rewind(f.in);
    TerminalUserInterface ui(f.err, f.in, true, false, false);
    EXPECT_EQ(Ask(ui, "Erase?\nAll of it.", "", BoxIcon::kWarning), ok) << answer;
    EXPECT_NE(Contents(f.err).find("question: Erase? All of it. [y/N] "), std::string::npos);
  }
}

TEST(TerminalUserInterface, OnATerminalTheProgressLineIsRedrawn) {
  Files f;
  TerminalUserInterface ui(f.err, f.in, true, false, false);
  ui.SetProgramStatus("Flash memory programming...");
  ui.SetProgramProgress(0);
  ui.SetProgramProgress(50);
  ui.SetProgramProgress(50);
  ui.SetProgramProgress(100);
  ui.SetProgramStatus("Programming Complete.");
  const std::string out = Contents(f.err);
  EXPECT_EQ(out.find("status : Flash memory programming...\n"), 0u);
  EXPECT_NE(out.find("\rFlash memory programming...              [###############               ]  50%"),
            std::string::npos) << out;
  EXPECT_NE(out.find("] 100%"), std::string::npos);
  EXPECT_NE(out.find(" s\nstatus : Programming Complete.\n"), std::string::npos) << out;
}

}  // namespace
