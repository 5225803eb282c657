// The program dialog and its two commands in the window on the simulated board: what it shows for
// a raw binary and for a HEX file, the start field's cleaning, a run with its status and the range
// shown after it, Cancel without a run, and the external memory's range check.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <fstream>

#include "files/record_writer.h"
#include "tests/sim/driver/sim_link.h"
#include "tests/support/temp_folder.h"
#include "tests/ui/program_run.h"
#include "ui/dialogs/program_dialog.h"
#include "ui/ids.h"
#include "ui/log_panel.h"

namespace {

constexpr char kBoard[] = "[Board1]\ndevice=0x413\npreset=blank\n[Probe1]\nserial=SIMPROBE01\nfirmware=V2J40S7\nboard=Board1\n";

std::filesystem::path HexFile(const std::filesystem::path &folder) {
  std::vector<_DataSegment> segments(2);
  segments[0].start = 0x08000000;
  segments[0].size = 0x300;
  for (int i = 0; i < 0x300; ++i) segments[0].data.push_back(static_cast<std::uint8_t>(i * 7));
  segments[1].start = 0x08004000;
  segments[1].size = 0x40;
  segments[1].data.assign(0x40, 0x5A);
  const std::filesystem::path path = folder / "two.hex";
  EXPECT_EQ(WriteRecordFile(path, segments.data(), segments.size()), 1);
  return path;
}

std::filesystem::path BinFile(const std::filesystem::path &folder) {
  const std::filesystem::path path = folder / "image.bin";
  std::ofstream(path, std::ios::binary) << std::string(64, '\x42');
  return path;
}

// The window on the board, connected.
struct ProgramDialogWindow : ::testing::Test {
  ProgramRun &Connected() {
    program = std::make_unique<ProgramRun>(home.Path(), DRAVIL_BIN_DIR);
    EXPECT_TRUE(program->window->Dispatch(ids::kConnect));
    return *program;
  }
  simtest::SimConfigFile config{kBoard};
  TempFolder home;
  std::unique_ptr<ProgramRun> program;
};

TEST_F(ProgramDialogWindow, ShowsTheFileAndCleansTheStartField) {
  ProgramRun &run = Connected();
  ASSERT_TRUE(run.window->LoadFile(BinFile(home.Path())));
  CProgramDlg *dialog = run.window->ProgramDialog();
  // Program: the start is the flash base and may be changed; no verification choice.
  QTimer::singleShot(0, [&] {
    EXPECT_EQ(dialog->windowTitle(), "Download [ image.bin ]");
    EXPECT_EQ(dialog->StartField()->text(), "0x08000000");
    EXPECT_TRUE(dialog->StartField()->isEnabled());
    EXPECT_FALSE(dialog->VerifyWhile()->isEnabled());
    EXPECT_EQ(dialog->Status()->text(), "Click \"Start\" to program target.");
    QTest::keyClicks(dialog->StartField(), "g");
    dialog->StartField()->setText("");
    QTest::keyClicks(dialog->StartField(), "0x08g0");
    EXPECT_EQ(dialog->StartField()->text(), "0x080");
    dialog->reject();
  });
  const std::uint32_t before = run.window->DeviceBuffer().base;
  ASSERT_TRUE(run.window->Dispatch(ids::kProgram));
  EXPECT_EQ(run.window->DeviceBuffer().base, before);  // cancelled: nothing read
  EXPECT_TRUE(run.context->Flags().targetBusy == false);

  // Program and verify with a HEX file: its first address, fixed; the radios as last chosen.
  ASSERT_TRUE(run.window->LoadFile(HexFile(home.Path())));
  QTimer::singleShot(0, [&] {
    EXPECT_EQ(dialog->StartField()->text(), "0x08000000");
    EXPECT_FALSE(dialog->StartField()->isEnabled());
    EXPECT_TRUE(dialog->VerifyWhile()->isEnabled());
    EXPECT_TRUE(dialog->VerifyWhile()->isChecked());
    dialog->VerifyAfter()->setChecked(true);
    dialog->reject();
  });
  ASSERT_TRUE(run.window->Dispatch(ids::kProgramAndVerify));
  EXPECT_FALSE(run.context->ProgramSettings().verifyWhileProgramming);
}

TEST_F(ProgramDialogWindow, ProgramAndVerifyRunsAndShowsTheProgrammedRange) {
  ProgramRun &run = Connected();
  ASSERT_TRUE(run.window->LoadFile(HexFile(home.Path())));
  CProgramDlg *dialog = run.window->ProgramDialog();
  run.context->ProgramSettings().resetOption = false;
  QString status;
  int progress = 0;
  QTimer::singleShot(0, [&] {
    dialog->ChecksumBox()->setChecked(true);
    dialog->Start();
    status = dialog->Status()->text();
    progress = dialog->Progress()->value();
  });
  ASSERT_TRUE(run.window->Dispatch(ids::kProgramAndVerify));
  EXPECT_EQ(status, "Programming Complete.");
  EXPECT_EQ(progress, 100);
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_TRUE(run.Logged("Verification...OK"));
  EXPECT_TRUE(run.Logged("Flash memory [0x08000000:0x08100000] Checksum: 0x"));
  // The two sectors hold the file over erased flash, as the command-line tool leaves them.
  VortinDBG &target = run.context->Target();
  std::vector<std::uint8_t> flash(0x8000), expected(0x8000, 0xFF);
  ASSERT_EQ(target.ReadMemoryWithProgress(0x08000000, 0x8000, flash.data(), nullptr, nullptr, false, false), 0);
  for (int i = 0; i < 0x300; ++i) expected[i] = static_cast<std::uint8_t>(i * 7);
  std::fill(expected.begin() + 0x4000, expected.begin() + 0x4040, 0x5A);
  EXPECT_EQ(flash, expected);
  // The window shows what was programmed.
  EXPECT_EQ(run.window->AddressField()->currentText(), "0x08000000");
  EXPECT_EQ(run.window->SizeField()->text(), "0x0340");  // the file's image: both segments' bytes
  EXPECT_TRUE(run.context->ProgramSettings().programAndVerifyMark);
  EXPECT_FALSE(run.context->Flags().targetBusy);
}

TEST_F(ProgramDialogWindow, TheModelessFormRunsWithoutItsOwnLoop) {
  ProgramRun &run = Connected();
  CProgramDlg *dialog = run.window->ProgramDialog();
  EXPECT_FALSE(dialog->ShowModeless());  // no file yet
  EXPECT_EQ(run.boxes.back().text, "No Binary File loaded.");
  ASSERT_TRUE(run.window->LoadFile(HexFile(home.Path())));
  ASSERT_TRUE(dialog->ShowModeless());
  EXPECT_TRUE(dialog->isVisible());
  dialog->Start();
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_TRUE(run.Logged("Memory programmed in "));
  EXPECT_EQ(run.context->Target().ReadTargetWord(0x08004000), 0x5A5A5A5Au);
}

TEST_F(ProgramDialogWindow, AStartOutsideTheExternalMemoryKeepsTheDialogOpen) {
  ProgramRun &run = Connected();
  ASSERT_TRUE(run.window->LoadFile(BinFile(home.Path())));
  ProgramOptions &options = run.context->ProgramSettings();
  CProgramDlg *dialog = run.window->ProgramDialog();
  options.externalMode = true;
  options.externalStart = 0;
  options.externalSize = 0x1000000;
  options.startText = "0x1000000";
  QTimer::singleShot(0, [&] {
    // The opening command put external mode off; it stands for the external Program item here.
    run.context->ProgramSettings().externalMode = true;
    dialog->StartField()->setText("0x1000000");
    dialog->Start();
    EXPECT_TRUE(dialog->isVisible());
    dialog->reject();
  });
  ASSERT_TRUE(run.window->Dispatch(ids::kProgram));
  ASSERT_FALSE(run.boxes.empty());
  EXPECT_EQ(run.boxes.back().text, "Start address is out of external memory range!\nPlease change it.");
}

}  // namespace
