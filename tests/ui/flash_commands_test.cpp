// The flash commands as the window runs them on the simulated board: erase chip from its menu
// item, the sector erase dialog with ticked rows, the bank erases offered by a dual-bank device,
// with the flash read back after each.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QTreeWidget>

#include "tests/sim/driver/sim_link.h"
#include "tests/support/temp_folder.h"
#include "tests/ui/program_run.h"
#include "ui/dialogs/page_erase_dialog.h"
#include "ui/ids.h"
#include "ui/log_panel.h"

namespace {

bool Erased(VortinDBG &target, std::uint32_t address) { return target.ReadTargetWord(address) == 0xFFFFFFFF; }

// Writes four bytes as a command does, with the window's workers standing back.
void Program(ProgramRun &run, std::uint32_t address) {
  const std::uint8_t bytes[] = {1, 2, 3, 4};
  run.window->PauseLiveUpdate();
  EXPECT_TRUE(run.context->Writer().WriteTargetRange(address, bytes, 4, false, {}));
  run.window->ResumeLiveUpdate();
}

TEST(FlashCommandsWindow, EraseChipAndTheSectorEraseDialog) {
  simtest::SimConfigFile config("[Board1]\ndevice=0x413\npreset=demo\n"
                                "[Probe1]\nserial=SIMPROBE01\nfirmware=V2J40S7\nboard=Board1\n");
  TempFolder home;
  ProgramRun run(home.Path(), DRAVIL_BIN_DIR);
  ASSERT_TRUE(run.window->Dispatch(ids::kConnect));
  VortinDBG &target = run.context->Target();
  ASSERT_FALSE(Erased(target, 0x08000000));  // the demo program

  run.window->AddressField()->setEditText("0x08010000");
  ASSERT_TRUE(run.window->Dispatch(ids::kEraseChip));
  ASSERT_FALSE(run.boxes.empty());
  EXPECT_EQ(run.boxes[0].text, "A full chip erase will be performed. Do you want to continue?");
  EXPECT_TRUE(Erased(target, 0x08000000));
  EXPECT_TRUE(Erased(target, 0x080FFFFC));
  EXPECT_EQ(run.window->AddressField()->currentText(), "0x08000000");  // the view shows the flash again
  EXPECT_EQ(run.window->DeviceBuffer().base, 0x08000000u);

  for (std::uint32_t a : {0x08000000u, 0x08004000u, 0x08020000u}) Program(run, a);
  // Ticks sectors 1 and 5 in the dialog and applies.
  QTimer::singleShot(0, [&] {
    CPageEraseDlg *dialog = run.window->PageEraseDialog();
    ASSERT_EQ(dialog->RowCount(), 12);
    EXPECT_EQ(dialog->List()->topLevelItem(5)->text(0), "Sector 5");
    EXPECT_EQ(dialog->List()->topLevelItem(5)->text(1), "0x08020000");
    EXPECT_EQ(dialog->List()->topLevelItem(5)->text(2), "128 K");
    dialog->List()->topLevelItem(1)->setCheckState(0, Qt::Checked);
    dialog->List()->topLevelItem(5)->setCheckState(0, Qt::Checked);
    dialog->Apply();
  });
  ASSERT_TRUE(run.window->Dispatch(ids::kEraseSectors));
  EXPECT_FALSE(run.window->PageEraseDialog()->isVisible());
  EXPECT_FALSE(Erased(target, 0x08000000));
  EXPECT_TRUE(Erased(target, 0x08004000));
  EXPECT_TRUE(Erased(target, 0x08020000));

  // Disabling all protection has a key and no menu item.
  run.window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(run.window.get()));
  QTest::keyClick(run.window.get(), Qt::Key_U, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_TRUE(run.window->Log()->document()->toPlainText().contains(
      "Flash is not protected. No protection to disable."));
}

TEST(FlashCommandsWindow, ADualBankDeviceOffersAndErasesEachBank) {
  simtest::SimConfigFile config("[Board1]\ndevice=0x419\nflash_kb=2048\npreset=blank\nsysword.0x1FFF7BF0=0x8000\n"
                                "[Probe1]\nserial=SIMPROBE01\nfirmware=V2J40S7\nboard=Board1\n");
  TempFolder home;
  ProgramRun run(home.Path(), DRAVIL_BIN_DIR);
  EXPECT_FALSE(run.window->ActionOf(ids::kEraseBank1)->isEnabled());
  ASSERT_TRUE(run.window->Dispatch(ids::kConnect));
  EXPECT_TRUE(run.window->ActionOf(ids::kEraseBank1)->isEnabled());
  EXPECT_TRUE(run.window->ActionOf(ids::kEraseBank2)->isEnabled());
  VortinDBG &target = run.context->Target();
  Program(run, 0x08000000);
  Program(run, 0x08100000);
  run.window->ActionOf(ids::kEraseBank2)->trigger();
  EXPECT_FALSE(Erased(target, 0x08000000));
  EXPECT_TRUE(Erased(target, 0x08100000));
  run.window->ActionOf(ids::kEraseBank1)->trigger();
  EXPECT_TRUE(Erased(target, 0x08000000));
  ASSERT_GE(run.boxes.size(), 2u);
  EXPECT_EQ(run.boxes[run.boxes.size() - 2].text, "Bank2 Erased.");
  EXPECT_EQ(run.boxes.back().text, "Bank1 Erased.");
}

}  // namespace
