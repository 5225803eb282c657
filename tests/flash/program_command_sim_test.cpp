// The Program commands over the session with a front end that answers the dialog itself: a
// modified file refused, the claim of a loader whose memory starts at 0, the range shown after the
// run and the full flash checksum.
#include <gtest/gtest.h>

#include "session/program_command.h"
#include "session/program_dialog.h"
#include "tests/flash/flash_run.h"
#include "tests/support/run_program.h"

namespace {

// Runs the dialog as a user who presses Start at once.
class StartingView : public ProgramCommandView {
 public:
  explicit StartingView(AppContext &context) : context_(context), dialog_(context) {}
  std::optional<std::filesystem::path> AskOpenPath() override { return openPath; }
  void ReleaseFileViews(bool) override {}
  void ShowOpenedFile() override {}
  void ShowOpenFailed() override {}
  void ShowFileClosed(bool) override {}
  void FileCaptionsChanged() override {}
  void HoldTarget() override { calls.push_back("hold"); }
  void ReleaseTarget() override { calls.push_back("release"); }
  void CancelPendingRead() override {}
  // Stands in for the user: opens the dialog, keeps a copy of its state, then starts or cancels.
  // The call is recorded before Open, so a dialog that fails to open still shows in calls; it
  // returns true without starting anything.
  bool RunProgramDialog() override {
    calls.push_back("dialog");
    ProgramDialogState state;
    if (!dialog_.Open(state)) return true;
    // Copied before the checksum choice goes in, so opened keeps the state as Open left it.
    opened = state;
    if (!start) return false;
    state.checksumBox = fullChecksum;
    return dialog_.Start(state);
  }
  void ShowProgrammedRange(const std::string &address, const std::string &size) override {
    calls.push_back("show " + address + " " + size);
  }

  std::optional<std::filesystem::path> openPath;
  bool start = true;
  bool fullChecksum = false;
  ProgramDialogState opened;
  std::vector<std::string> calls;

 private:
  AppContext &context_;
  ProgramDialog dialog_;
};

// Takes only the srec_cat input arguments and adds the program in front and the Intel HEX output
// behind. The name is fixed, so a second call with the same folder replaces the first file.
std::filesystem::path MakeHex(const TempFolder &folder, std::vector<std::string> arguments) {
  const std::filesystem::path path = folder.Path() / "file.hex";
  arguments.insert(arguments.begin(), FindOnPath("srec_cat").string());
  for (const char *a : {"-o", path.c_str(), "-intel"}) arguments.push_back(a);
  EXPECT_EQ(RunProgram(arguments), 0);
  return path;
}

struct ProgramCommand : ::testing::Test {
  void SetUp() override {
    // A skip in SetUp keeps the test body from running, so MakeHex can rely on finding the tool.
    if (FindOnPath("srec_cat").empty()) GTEST_SKIP() << "srec_cat is not installed (Debian package srecord)";
  }
  TempFolder files;
};

TEST_F(ProgramCommand, AModifiedFileIsRefusedAndNoFileIsOpenedFirst) {
  FlashRun run("device=0x413\npreset=blank");
  ASSERT_TRUE(run.connected);
  run.context.ProgramSettings().resetOption = false;
  StartingView view(run.context);
  view.openPath = MakeHex(files, {"-generate", "0x08000000", "0x08000100", "-repeat-data", "0x11"});
  RunProgramCommand(run.context, true, view);  // no file yet: the open dialog gives one
  EXPECT_TRUE(run.Logged("Verification...OK"));
  // The end address given to srec_cat is exclusive, so 0x08000000 to 0x08000100 is 0x100 bytes.
  // The range is shown before the target is released.
  EXPECT_EQ(view.calls, (std::vector<std::string>{"hold", "dialog", "show 0x08000000 0x0100", "release"}));
  EXPECT_EQ(run.Read(0x08000000, 4), std::vector<std::uint8_t>(4, 0x11));

  // Emptied so that the check below proves the refusal came before the target was held or the
  // dialog run.
  view.calls.clear();
  run.context.Files().SetModified(true);
  RunProgramCommand(run.context, false, view);
  EXPECT_TRUE(run.Logged("File is modified.\nPlease save it before start programming."));
  EXPECT_TRUE(view.calls.empty());
}

TEST_F(ProgramCommand, ALoaderAtAddressZeroTakesTheSegmentsBelowIt) {
  FlashRun run("device=0x413\npreset=blank\nexternal=SFLASH");
  ASSERT_TRUE(run.connected);
  run.Select({"SimBoard_SerialFlash.qxldr"});
  ASSERT_EQ(run.context.ExternalLoaders().Size(), 1u);
  run.context.ProgramSettings().resetOption = false;
  // Two segments of 0x200 bytes each: one at 1 Mbyte, within the serial flash that starts at 0,
  // the other at the start of the internal flash.
  ASSERT_TRUE(run.context.LoadedFile().Open(
      MakeHex(files, {"-generate", "0x00100000", "0x00100200", "-repeat-data", "0x21", "-generate", "0x08000000",
                      "0x08000200", "-repeat-data", "0x43"})));
  StartingView view(run.context);
  RunProgramCommand(run.context, true, view);
  const ProgramOptions &options = run.context.ProgramSettings();
  // The test sets neither of these options itself; they are read after the command to see that it
  // chose the loader.
  EXPECT_TRUE(options.externalMode);
  EXPECT_EQ(options.externalLoader, run.context.ExternalLoaders().At(0).path);
  EXPECT_TRUE(run.context.DeviceMemoryReads().Route().routed);
  EXPECT_TRUE(run.Logged("Verification...OK"));
  // The segment below the loader's size went through it; the flash one through the flash loader.
  std::vector<std::uint8_t> back(0x200);
  // Read back through the loader the command chose, while the flash segment below is read by the
  // probe directly.
  ASSERT_EQ(run.Engine().ReadThroughLoader(0x00100000, 0x200, back.data(), false, true, options.externalLoader, false),
            status::kOk);
  EXPECT_EQ(back, std::vector<std::uint8_t>(0x200, 0x21));
  EXPECT_EQ(run.Read(0x08000000, 0x200), std::vector<std::uint8_t>(0x200, 0x43));
}

TEST_F(ProgramCommand, TheFullFlashChecksumFollowsTheRun) {
  FlashRun run("device=0x413\npreset=blank");
  ASSERT_TRUE(run.connected);
  run.context.ProgramSettings().resetOption = false;
  ASSERT_TRUE(run.context.LoadedFile().Open(MakeHex(files, {"-generate", "0x08000000", "0x08000010", "-constant", "0"})));
  StartingView view(run.context);
  view.fullChecksum = true;
  // The box is ticked by the view between Open and Start, so Start sees it whatever Open put
  // there.
  RunProgramCommand(run.context, false, view);
  // 16 zero bytes in an erased Mbyte: 0xFF for every other byte.
  char line[96];
  // The checksum is a plain sum of bytes, to which the 16 zeros add nothing: 1048560 * 0xFF =
  // 0x0FEFF010, which fits in 32 bits. The end address in the line is exclusive.
  std::snprintf(line, sizeof line, "Flash memory [0x08000000:0x08100000] Checksum: 0x%08X", (1024u * 1024 - 16) * 0xFF);
  EXPECT_TRUE(run.Logged(line)) << line;
}

}  // namespace
