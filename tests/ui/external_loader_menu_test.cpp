// The Add External Loader dialog and the External Loader menu offscreen, over copies of the shipped
// external loaders in the program folder of each run.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "loader/external_loader_list.h"
#include "loader/loader_choice.h"
#include "ui/dialogs/add_loader_dialog.h"
#include "ui/ids.h"
#include "tests/support/temp_folder.h"
#include "tests/ui/program_run.h"

namespace {

namespace fs = std::filesystem;
// The tests copy from this build folder and change only the copies, so removing a loader in one
// test cannot reach the next.
const fs::path kShipped = fs::path(DRAVIL_BIN_DIR) / "ExternalLoader";

struct ExternalLoaderMenu : ::testing::Test {
  TempFolder home;
  // Built from home, so it has to stay declared after it: members are initialised in declaration
  // order.
  fs::path loaderFolder = home / "ExternalLoader";

  void SetUp() override {
    fs::create_directories(loaderFolder);
    // The dialog sorts its rows by file name, so with just these five files row 0 is EEPROM, 1
    // NOR, 2 NOR on 0x450, 3 SDRAM and 4 SerialFlash. The row numbers passed to Tick rest on that
    // order.
    for (const char *name : {"SimBoard_NOR.qxldr", "SimBoard_NOR_0x450.qxldr", "SimBoard_SerialFlash.qxldr",
                             "SimBoard_EEPROM.qxldr", "SimBoard_SDRAM.qxldr"}) {
      fs::copy_file(kShipped / name, loaderFolder / name);
    }
  }
  std::string Shipped(const char *name) const { return (loaderFolder / name).string(); }
  // Writes the selection straight into the settings file, so it has to run before the ProgramRun
  // that is meant to restore it. A failed ASSERT here leaves only this helper; the calling test
  // goes on.
  void Store(const std::vector<std::string> &paths) {
    fs::create_directories(home / "Quarvex" / "Dravil");
    CIniFile ini(home / "Quarvex" / "Dravil" / "Settings.ini");
    ASSERT_TRUE(ini.WriteSection("ExternalLoader", external_loader::SelectionLines(paths)));
  }
};

// The External Loader menu as text: its items in order, a submenu as "title: item, item".
std::vector<std::string> MenuText(const CDravilDlg &window) {
  std::vector<std::string> lines;
  for (QAction *action : window.ExternalLoaderMenu()->actions()) {
    std::string line = action->text().toStdString();
    if (QMenu *submenu = action->menu()) {
      // The colon is added for every submenu, even one without items, so a loader that offers no
      // command reads as its name and a bare colon, as SDRAM does below.
      line += ":";
      for (QAction *item : submenu->actions()) line += " " + item->text().toStdString();
    }
    lines.push_back(line);
  }
  return lines;
}

// The dialog's rows by device name, with their ticks.
std::vector<std::string> Ticked(const CAddLoaderDlg &dialog) {
  std::vector<std::string> names;
  // Names come out in row order, whatever order the loaders were stored or ticked in.
  for (int r = 0; r < dialog.List()->topLevelItemCount(); ++r) {
    const QTreeWidgetItem *item = dialog.List()->topLevelItem(r);
    if (item->checkState(0) == Qt::Checked) names.push_back(item->text(0).toStdString());
  }
  return names;
}

void Tick(CAddLoaderDlg &dialog, int row, bool on) {
  dialog.List()->topLevelItem(row)->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
}

// Opens the dialog through its menu item and runs steps inside it; true when it closed by itself.
bool RunDialog(ProgramRun &run, const std::function<void(CAddLoaderDlg &)> &steps) {
  bool closedItself = true;
  // Queued before the Dispatch below, which does not return while the dialog is open: the timer
  // fires from the dialog's own event loop. Queued after it, the steps would run too late.
  QTimer::singleShot(0, [&] {
    CAddLoaderDlg &dialog = *run.window->AddLoaderDialog();
    steps(dialog);
    // Still open means that the steps never closed it or that the dialog refused to close. It is
    // ended with done() because reject() can itself be refused, and Dispatch would then never
    // return.
    if (dialog.isVisible()) {
      closedItself = false;
      dialog.done(QDialog::Rejected);
    }
  });
  EXPECT_TRUE(run.window->Dispatch(ids::kAddExternalLoader));
  return closedItself;
}

const char *const kNor = "NOR flash, simulated board's external bus";
const char *const kSerial = "Serial flash, simulated board's external bus";
const char *const kEeprom = "Serial EEPROM, simulated board's external bus";
const char *const kSdram = "SDRAM, simulated board's external bus";

TEST_F(ExternalLoaderMenu, TheDialogListsTheLoadersAndTicksTheStoredSelection) {
  // Stored with the serial flash first, against the row order. The menu keeps the stored order,
  // while the dialog's ticks read back as EEPROM, then serial flash.
  Store({Shipped("SimBoard_SerialFlash.qxldr"), Shipped("SimBoard_EEPROM.qxldr")});
  ProgramRun run(home.Path());
  EXPECT_EQ(MenuText(*run.window),
            (std::vector<std::string>{"&Add External Loader...", std::string(kSerial) + ": Mass Erase Sector Erase Program Read",
                                      std::string(kEeprom) + ": Program Read", "&Close external memory grid"}));
  EXPECT_EQ(run.window->ExternalMenuCount(), 2);
  // Restored loaders grey the External memory items until its tab exists.
  EXPECT_FALSE(run.window->ActionOf(ids::kExternalMemoryView)->isEnabled());
  EXPECT_FALSE(run.window->ActionOf(ids::kCloseExternalGrid)->isEnabled());

  const bool closed = RunDialog(run, [&](CAddLoaderDlg &dialog) {
    EXPECT_EQ(dialog.RowCount(), 5);
    const QTreeWidgetItem *first = dialog.List()->topLevelItem(0);  // SimBoard_EEPROM.qxldr
    EXPECT_EQ(first->text(0).toStdString(), kEeprom);
    EXPECT_EQ(first->text(1), "I2c Eeprom");
    EXPECT_EQ(first->text(2), "0xD0000000");
    EXPECT_EQ(first->text(3), "64KBytes");
    EXPECT_EQ(dialog.List()->headerItem()->text(2), "Start Address");
    EXPECT_EQ(Ticked(dialog), (std::vector<std::string>{kEeprom, kSerial}));
    // This button clears the ticks of both restored loaders, so what is confirmed below is only
    // what gets ticked after it.
    dialog.findChild<QPushButton *>("ctl1158")->click();
    EXPECT_TRUE(Ticked(dialog).empty());
    Tick(dialog, 1, true);  // NOR
    Tick(dialog, 3, true);  // SDRAM
    // Confirms the choice: the dialog closes by itself, and the menu is rebuilt from the new
    // selection instead of adding to the old one.
    dialog.findChild<QPushButton *>("ctl1157")->click();
  });
  EXPECT_TRUE(closed);
  EXPECT_TRUE(run.boxes.empty());
  EXPECT_EQ(MenuText(*run.window),
            (std::vector<std::string>{"&Add External Loader...", std::string(kNor) + ": Mass Erase Sector Erase Program",
                                      std::string(kSdram) + ":", "&Close external memory grid"}));
  // The loader commands reach the window's dispatch; without their handlers they stay greyed.
  QAction *program = run.window->ActionOf(ids::kLoaderFirst + ids::kLoaderProgram);
  // Stops the test here if the item is missing, since the next line dereferences it.
  ASSERT_NE(program, nullptr);
  EXPECT_FALSE(program->isEnabled());
  // NOR is now the first loader and its submenu has no Read, so there is no action under that id
  // at all, not merely a greyed one.
  EXPECT_EQ(run.window->ActionOf(ids::kLoaderFirst + ids::kLoaderRead), nullptr);
  EXPECT_FALSE(run.window->ActionOf(ids::kCloseExternalGrid)->isEnabled());
}

TEST_F(ExternalLoaderMenu, TheDialogRefusesAnEleventhLoaderAndAStartAddressTakenTwice) {
  // Six more copies beside the five shipped files make eleven rows, one above the limit of ten.
  // Being copies of one file they also share a start address, so the single box expected below
  // shows that the count is checked first.
  for (const char *name : {"a1.qxldr", "a2.qxldr", "a3.qxldr", "a4.qxldr", "a5.qxldr", "a6.qxldr"}) {
    fs::copy_file(kShipped / "SimBoard_SDRAM.qxldr", loaderFolder / name);
  }
  Store({Shipped("SimBoard_NOR.qxldr")});
  ProgramRun run(home.Path());
  const std::vector<std::string> before = MenuText(*run.window);
  // Menu and settings file are kept as they were, to show that the refused confirmation changes
  // neither.
  const std::string stored = ReadFile(run.context->Ini().Path());

  bool closed = RunDialog(run, [&](CAddLoaderDlg &dialog) {
    ASSERT_EQ(dialog.RowCount(), 11);
    for (int r = 0; r < 11; ++r) Tick(dialog, r, true);
    dialog.Confirm();
    EXPECT_TRUE(dialog.isVisible());
  });
  // False because the refused dialog stayed open and RunDialog had to end it.
  EXPECT_FALSE(closed);
  ASSERT_EQ(run.boxes.size(), 1u);
  EXPECT_EQ(run.boxes[0].text, "Only 10 external memory loaders can be selected at the same time!\n");
  EXPECT_EQ(ReadFile(run.context->Ini().Path()), stored);
  EXPECT_EQ(MenuText(*run.window), before);
  EXPECT_EQ(run.context->ExternalLoaders().Size(), 1u);

  // The rows sort as a1 … a6, then the SimBoard files: 6 is EEPROM, 7 NOR, 8 NOR on 0x450.
  closed = RunDialog(run, [&](CAddLoaderDlg &dialog) {
    // The eleven refused ticks are gone: a reopened dialog starts again from the stored selection,
    // here NOR alone.
    EXPECT_EQ(Ticked(dialog), std::vector<std::string>{kNor});
    // Row 7 is still ticked, so both NOR loaders now claim the same start address.
    Tick(dialog, 8, true);
    dialog.Confirm();
    EXPECT_TRUE(dialog.isVisible());
    QTest::keyClick(&dialog, Qt::Key_Escape);  // cancel is refused too while the pair is stored
    EXPECT_TRUE(dialog.isVisible());
    // Leaves only row 8, which settles the clash, so this Confirm goes through without another
    // box.
    Tick(dialog, 7, false);
    dialog.Confirm();
    EXPECT_FALSE(dialog.isVisible());
  });
  EXPECT_TRUE(closed);
  // One box for the limit, then one each for the refused Confirm and the refused Escape.
  ASSERT_EQ(run.boxes.size(), 3u);
  EXPECT_EQ(run.boxes[1].text, "More than one loader is selected for a single address. Please uncheck one of them.");
  EXPECT_EQ(run.boxes[2].text, run.boxes[1].text);
  EXPECT_EQ(run.context->Ini().GetString("ExternalLoader", "Elf1", ""), Shipped("SimBoard_NOR_0x450.qxldr"));
  EXPECT_EQ(run.window->ExternalMenuCount(), 1);
}

TEST_F(ExternalLoaderMenu, TheSelectionSurvivesARestartUntilOneOfItsFilesGoes) {
  {
    // Each block is one run of the program over the same home folder. The scope ends it before the
    // next starts, so the selection can pass between them only through the settings file.
    ProgramRun run(home.Path());
    EXPECT_EQ(MenuText(*run.window), std::vector<std::string>{"&Add External Loader..."});
    EXPECT_EQ(run.window->ExternalMenuCount(), 0);
    EXPECT_TRUE(RunDialog(run, [&](CAddLoaderDlg &dialog) {
      Tick(dialog, 0, true);  // EEPROM
      Tick(dialog, 3, true);  // SDRAM
      dialog.Confirm();
    }));
  }
  {
    ProgramRun run(home.Path());
    EXPECT_EQ(MenuText(*run.window),
              (std::vector<std::string>{"&Add External Loader...", std::string(kEeprom) + ": Program Read",
                                        std::string(kSdram) + ":", "&Close external memory grid"}));
    EXPECT_TRUE(RunDialog(run, [&](CAddLoaderDlg &dialog) {
      EXPECT_EQ(Ticked(dialog), (std::vector<std::string>{kEeprom, kSdram}));
      // Nothing clashes here, so cancelling closes the dialog at once and RunDialog returns true.
      dialog.reject();
    }));
  }
  fs::remove(loaderFolder / "SimBoard_SDRAM.qxldr");
  {
    ProgramRun run(home.Path());
    // The EEPROM file is still in the folder, yet its entry goes as well: one missing file drops
    // the whole selection, not just its own loader.
    EXPECT_EQ(MenuText(*run.window), std::vector<std::string>{"&Add External Loader..."});
    EXPECT_TRUE(run.context->ExternalLoaders().Empty());
    EXPECT_TRUE(run.window->Log()->toPlainText().toStdString().find(
                    ForgottenSelectionLine(loaderFolder / "SimBoard_SDRAM.qxldr")) != std::string::npos);
    // The count is removed from the settings, unlike an empty selection that was confirmed, which
    // is stored as 0.
    EXPECT_FALSE(run.context->Ini().Read().Find("ExternalLoader", "ElfNumber"));
    EXPECT_TRUE(run.boxes.empty());
  }
}

TEST_F(ExternalLoaderMenu, AnEmptyFolderStoresNoLoaderAndLeavesOnlyTheAddItem) {
  Store({Shipped("SimBoard_NOR.qxldr")});
  ProgramRun run(home.Path());
  // Removed only after the program has started with NOR restored, so the zero rows below show that
  // the dialog looks at the folder when it opens.
  fs::remove_all(loaderFolder);
  EXPECT_TRUE(RunDialog(run, [&](CAddLoaderDlg &dialog) {
    EXPECT_EQ(dialog.RowCount(), 0);
    dialog.Confirm();
  }));
  // The default of -1 tells a stored 0 from a missing key.
  EXPECT_EQ(run.context->Ini().GetInt("ExternalLoader", "ElfNumber", -1), 0);
  EXPECT_EQ(MenuText(*run.window), std::vector<std::string>{"&Add External Loader..."});
  EXPECT_EQ(run.window->ExternalMenuCount(), 0);
}

}  // namespace
