// Open file and Close file without a window: where the path comes from, what a failed open
// forgets, and what the front end is told to show.
#include "session/file_commands.h"

#include "session/app_context.h"
#include "session/compare_command.h"

#include <gtest/gtest.h>

#include "tests/support/scripted_user_interface.h"
#include "tests/support/temp_folder.h"

namespace {

// Every call leaves one word in calls, so a test can check which callbacks ran, and in what order,
// by comparing a single vector. The dialog's reply comes from answer, and leaving it empty plays a
// user who cancels.
struct RecordingView : virtual FileCommandView {
  std::optional<std::filesystem::path> AskOpenPath() override {
    calls.push_back("ask");
    return answer;
  }
  void ReleaseFileViews(bool closing) override { calls.push_back(closing ? "release closing" : "release"); }
  void ShowOpenedFile() override { calls.push_back("opened"); }
  void ShowOpenFailed() override { calls.push_back("failed"); }
  void ShowFileClosed(bool fileWasLoaded) override { calls.push_back(fileWasLoaded ? "closed" : "forgotten"); }
  void FileCaptionsChanged() override { calls.push_back("captions"); }
  std::optional<std::filesystem::path> answer;
  std::vector<std::string> calls;
};

struct FileCommandsTest : ::testing::Test {
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const auto &line : ui.Lines()) texts.push_back(line.text);
    return texts;
  }
  // Members are built in the order written here. commands is built from file, settings and ui, and
  // good is written into folder, so those must stay above the members that use them.
  TempFolder folder;
  ScriptedUserInterface ui;
  CFileMng file{ui};
  SettingsSection settings;
  FileCommands commands{file, settings, ui};
  RecordingView view;
  const std::filesystem::path good = WriteFile(folder.Path() / "good.bin", "abc");
  // Nothing creates this file, so opening it fails.
  const std::filesystem::path missing = folder.Path() / "missing.hex";
};

TEST_F(FileCommandsTest, TheRememberedFileOpensWithoutAskingUnlessTheDialogIsAsked) {
  settings.file = good.string();
  // The empty path means that no file was given, so Open turns to settings.file. The missing "ask"
  // in the calls below proves that the dialog stayed shut.
  ASSERT_TRUE(commands.Open({}, false, view));
  EXPECT_EQ(view.calls, (std::vector<std::string>{"release", "captions", "opened"}));
  EXPECT_FALSE(commands.FirstOpenPending());
  EXPECT_EQ(Texts().front(), "[good.bin] opened successfully.");

  view.calls.clear();
  EXPECT_FALSE(commands.Open({}, true, view));  // the Open file command asks, and the user cancels
  // The cancel comes before any release of the views, so the loaded file and its remembered path
  // survive it.
  EXPECT_EQ(view.calls, (std::vector<std::string>{"ask"}));
  EXPECT_TRUE(file.IsLoaded());
  EXPECT_EQ(settings.file, good.string());
}

TEST_F(FileCommandsTest, AFailedOpenForgetsWhatItShould) {
  // A remembered path that no longer reads is forgotten at the first open.
  settings.file = missing.string();
  // commands is new here, so this counts as the first open, the one case in which a failing
  // remembered path is dropped.
  EXPECT_FALSE(commands.Open({}, false, view));
  EXPECT_TRUE(settings.file.empty());

  // A dropped file that fails takes the shown file with it, without the close's log line.
  ASSERT_TRUE(commands.Open(good, false, view));
  // Set by hand so that the check for a cleared flag after the failure proves something.
  commands.SetModified(true);
  view.calls.clear();
  // Marks where the log stands, so that the loop below looks only at lines added by the failing
  // open.
  const std::size_t lines = ui.Lines().size();
  EXPECT_FALSE(commands.Open(missing, false, view));
  EXPECT_FALSE(file.IsLoaded());
  EXPECT_FALSE(commands.Modified());
  EXPECT_TRUE(settings.file.empty());
  // The first three calls belong to the failed open. The last three are the ones Close produces
  // for a loaded file, as in the close test below, so the old file goes through the full closing
  // steps.
  EXPECT_EQ(view.calls,
            (std::vector<std::string>{"release", "failed", "captions", "release closing", "captions", "closed"}));
  for (std::size_t i = lines; i < ui.Lines().size(); ++i) EXPECT_NE(ui.Lines()[i].text, "Binary File closed.");

  // After the first open a remembered path that fails is kept, and so is it when a file chosen in
  // the dialog fails.
  settings.file = missing.string();
  // The first open is over, so the same failing path now stays in settings.file.
  EXPECT_FALSE(commands.Open({}, false, view));
  EXPECT_EQ(settings.file, missing.string());
  view.answer = missing;
  EXPECT_FALSE(commands.Open({}, true, view));
  EXPECT_EQ(settings.file, missing.string());
}

// Each Close undoes one stage: the loaded file first, then the remembered path, and with neither
// left it shows a box. The three calls must therefore run in this order on the same commands
// object.
TEST_F(FileCommandsTest, CloseTakesTheFileThenTheRememberedPathThenWarns) {
  ASSERT_TRUE(commands.Open(good, false, view));
  view.calls.clear();
  commands.Close(true, view);
  EXPECT_EQ(view.calls, (std::vector<std::string>{"release closing", "captions", "closed"}));
  EXPECT_FALSE(file.IsLoaded());
  EXPECT_EQ(settings.file, good.string());  // remembered until the next close
  EXPECT_EQ(Texts().back(), "Binary File closed.");

  view.calls.clear();
  commands.Close(true, view);
  // With no file loaded there are no views to release, so ShowFileClosed(false) is the only
  // callback.
  EXPECT_EQ(view.calls, (std::vector<std::string>{"forgotten"}));
  EXPECT_TRUE(settings.file.empty());

  commands.Close(true, view);
  // The count covers the whole test, so it also proves that the two closes before raised no box.
  ASSERT_EQ(ui.Boxes().size(), 1u);
  EXPECT_EQ(ui.Boxes()[0].text, "No Binary File loaded!");
  EXPECT_EQ(ui.Boxes()[0].icon, BoxIcon::kWarning);
}

// The comparison of two files runs without a window, and refuses a second file at the limit.
struct RecordingCompareView : RecordingView, CompareCommandView {
  int DataWidth() const override { return 1; }
  void HoldTarget() override { calls.push_back("hold"); }
  void ReleaseTarget() override { calls.push_back("release target"); }
  std::optional<std::filesystem::path> AskComparePath() override { return second; }
  std::optional<std::uint32_t> AskStartAddress() override { return std::nullopt; }
  void ReleaseSecondFile() override { calls.push_back("release second"); }
  void ShowComparedRange(std::uint32_t, std::uint64_t) override {}
  void ShowDeviceComparison(const ComparedFile &, std::vector<std::uint8_t>, const std::string &,
                            const ComparisonResult &) override {}
  // Putting the title into calls checks the caption and its place between hold and release in one
  // comparison.
  void ShowTwoFileComparison(const CFileMng &, const std::string &title, const ComparisonResult &r) override {
    calls.push_back(title);
    result = r;
  }
  std::optional<std::filesystem::path> second;
  // Empty until a comparison is shown, which is how the test tells a refused comparison from a
  // finished one.
  std::optional<ComparisonResult> result;
};

TEST(CompareCommandsTest, TwoFilesAreComparedWithoutAWindow) {
  TempFolder folder;
  ScriptedUserInterface ui;
  AppContext context{ui, AppPaths{folder.Path(), folder.Path() / "settings"}};
  RecordingCompareView view;
  // The view is a FileCommandView as well, so the same object serves the open and the comparison.
  ASSERT_TRUE(context.Files().Open(WriteFile(folder.Path() / "a.bin", "abcd"), false, view));
  view.second = WriteFile(folder.Path() / "b.bin", "abXd");
  view.calls.clear();
  context.Comparisons().CompareTwoFiles(view);
  // The target is held before anything else and released last, after the result is shown.
  EXPECT_EQ(view.calls, (std::vector<std::string>{"hold", "release second", "Comparing [a.bin] and [b.bin]:",
                                                  "release target"}));
  ASSERT_TRUE(view.result);
  EXPECT_TRUE(view.result->differs);
  // Counted from 0: "abcd" and "abXd" first differ at index 2.
  EXPECT_EQ(view.result->firstDifference, 2u);

  // The file has exactly kTwoFileLimit bytes, so the limit itself is already refused.
  view.second = WriteFile(folder.Path() / "big.bin", std::string(kTwoFileLimit, 'x'));
  view.calls.clear();
  view.result.reset();
  context.Comparisons().CompareTwoFiles(view);
  EXPECT_FALSE(view.result);
  EXPECT_EQ(ui.Lines().back().text, "File is too big. Cannot proceed comparison");
  // The refusal must still give the target back, or the hold would outlast the command.
  EXPECT_EQ(view.calls.back(), "release target");
}

}  // namespace
