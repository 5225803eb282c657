// The main window offscreen: shortcuts, keys, the log panel, boxes and the quiet rule, lines from
// other threads, and settings kept from one run to the next.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QMimeData>
#include <QStyleFactory>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <chrono>
#include <thread>

#include "session/app_context.h"
#include "ui/ids.h"
#include "ui/log_panel.h"
#include "ui/main_window.h"
#include "ui/qt_user_interface.h"
#include "ui/waiting_panel.h"
#include "tests/sim/driver/sim_link.h"
#include "tests/support/temp_folder.h"
#include "tests/ui/program_run.h"

namespace {

// Runs the program's window through ProgramRun and checks what the user would meet: commands,
// keys, log lines, boxes and the waiting panel. Each test has its own temporary home folder; the
// settings test alone builds two runs on one folder, to see what the second finds. Message boxes
// end up in run.boxes, where their text and order can be checked. Tests that connect create the
// simulator configuration before the run, so it is in place when the connect command is
// dispatched. The main function at the end creates the QApplication that the widgets need.
struct MainWindow : ::testing::Test {
  TempFolder home;
};

TEST_F(MainWindow, ShortcutsDispatchOnlyWhileTheWindowIsEnabled) {
  ProgramRun run(home.Path());
  int erased = 0;
  // The counter takes the place of the command's handler, so the shortcut can be tested without a
  // device.
  run.window->SetCommandHandler(ids::kEraseChip, [&] { ++erased; });
  QTest::keyClick(run.window.get(), Qt::Key_E, Qt::ControlModifier);
  EXPECT_EQ(erased, 1);

  // The panel disables the window while it is up, so the same key leaves the count at 1 and a
  // command can not start in the middle of another.
  run.ui.ShowWaitingPanel("Erasing...", false, 0);
  EXPECT_FALSE(run.window->isEnabled());
  QTest::keyClick(run.window.get(), Qt::Key_E, Qt::ControlModifier);
  EXPECT_EQ(erased, 1);
  run.ui.HideWaitingPanel();
  EXPECT_TRUE(run.window->isEnabled());
  EXPECT_FALSE(run.ui.UpdateWaitingPanel("late", 50));  // after hiding: nothing, and false
}

TEST_F(MainWindow, CommandsWithoutAHandlerAreGreyedAndDispatchFindsTheirHandler) {
  ProgramRun run(home.Path());
  // Only what is built has a handler; everything else is present and greyed.
  for (int id : {ids::kExit, ids::kSaveLogPanel, ids::kAbout, ids::kProgramManual, ids::kHelp}) {
    EXPECT_TRUE(run.window->HasHandler(id)) << id;
  }
  for (const CommandEntry &c : CommandTable()) {
    // Id 0 stands for no command, so such an entry is skipped before its action is looked up.
    if (c.id == 0) continue;
    QAction *action = run.window->ActionOf(c.id);
    ASSERT_NE(action, nullptr) << c.id;
    // The bank erases wait for a connected device that offers them.
    const bool bankErase = c.id == ids::kEraseBank1 || c.id == ids::kEraseBank2;
    // For the two bank erases the right side is false even if they have a handler, as nothing is
    // connected here.
    EXPECT_EQ(action->isEnabled(), run.window->HasHandler(c.id) && !bankErase) << c.caption;
    if (!run.window->HasHandler(c.id)) {
      EXPECT_FALSE(run.window->Dispatch(c.id));
    }
  }
  EXPECT_FALSE(run.window->ActionOf(ids::kEraseBank1)->isEnabled());
  int reached = 0;
  run.window->SetCommandHandler(ids::kProgramAndVerify, [&] { ++reached; });
  EXPECT_TRUE(run.window->ActionOf(ids::kProgramAndVerify)->isEnabled());
  EXPECT_TRUE(run.window->Dispatch(ids::kProgramAndVerify));
  run.window->ActionOf(ids::kProgramAndVerify)->trigger();
  // One call came through Dispatch and one through the menu action; both end in the same handler.
  EXPECT_EQ(reached, 2);
  EXPECT_EQ(run.window->ActionOf(ids::kProgramAndVerify)->shortcut(), QKeySequence("Ctrl+P"));
}

TEST_F(MainWindow, ManualsOpenBesideTheProgramOrSayWhy) {
  ProgramRun run(home.Path());
  std::vector<std::filesystem::path> opened;
  // Stands in for opening a document: it records the path and reports failure for one of the
  // manuals, so both outcomes are seen without a viewer.
  run.window->openDocument = [&](const std::filesystem::path &path) {
    opened.push_back(path);
    return path.filename() != "Vortin_UM.pdf";
  };
  EXPECT_TRUE(run.window->Dispatch(ids::kProgramManual));
  // Dispatch returns true here too: it tells that a handler ran, not that the document could be
  // opened.
  EXPECT_TRUE(run.window->Dispatch(ids::kProbeManual));
  ASSERT_EQ(opened.size(), 2u);
  // Paths are compared piece by piece and not normalised, so the ".." has to be there literally.
  EXPECT_EQ(opened[0], home.Path() / "../Docs/Dravil UM.pdf");
  ASSERT_EQ(run.boxes.size(), 1u);
  EXPECT_EQ(run.boxes[0].text, "Can not open ..\\Docs\\Vortin_UM.pdf!");
  EXPECT_EQ(run.boxes[0].caption, "Help Menu");
  EXPECT_EQ(run.boxes[0].icon, BoxIcon::kError);
}

TEST_F(MainWindow, TheFirstDroppedFileIsHandedOn) {
  ProgramRun run(home.Path());
  std::vector<std::filesystem::path> dropped;
  run.window->fileDropped = [&](const std::filesystem::path &file) { dropped.push_back(file); };
  QMimeData data;
  // The web address comes first but is no local file, so it is passed over. Of the two local files
  // only the first is handed on.
  data.setUrls({QUrl("https://example.org/x.hex"), QUrl::fromLocalFile("/tmp/first.hex"),
                QUrl::fromLocalFile("/tmp/second.bin")});
  QDropEvent drop(QPointF(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  // Straight to the window: without a drag in progress the application would not deliver it.
  static_cast<QObject *>(run.window.get())->event(&drop);
  ASSERT_EQ(dropped.size(), 1u);
  EXPECT_EQ(dropped[0], "/tmp/first.hex");
}

TEST_F(MainWindow, AnAnimatedPanelStopsAtNinetyUntilHidden) {
  ProgramRun run(home.Path());
  run.ui.ShowWaitingPanel("Erasing...", true, 1);
  QTRY_COMPARE_WITH_TIMEOUT(run.window->Panel()->Percent(), 90, 10000);
  // The extra 100 ms show that the animation has stopped at 90 and was not just passing through.
  QTest::qWait(100);
  EXPECT_EQ(run.window->Panel()->Percent(), 90);
  EXPECT_TRUE(run.ui.UpdateWaitingPanel("Erasing sector 3...", 101));  // text only
  EXPECT_EQ(run.window->Panel()->Text(), "Erasing sector 3...");
  run.ui.HideWaitingPanel();
  // Hiding is what takes the value from 90 to 100, and it can still be read once the panel is
  // inactive.
  EXPECT_EQ(run.window->Panel()->Percent(), 100);
  EXPECT_FALSE(run.window->Panel()->IsActive());
}

TEST_F(MainWindow, PausingLiveUpdateWaitsForTheWorkerToStandStill) {
  simtest::SimConfigFile sim(
      "[Simulator]\nstate_dir=\ntrace=\ncontrol_socket=off\n[Board1]\ndevice=0x413\npreset=demo\n"
      "[Probe1]\nserial=SIMPROBE0000000000000001\nfirmware=V2J40S7\nboard=Board1\n");
  ProgramRun run(home.Path());
  run.window->AddressField()->setEditText("0x20000000");
  run.window->SizeField()->setText("0x100");
  ASSERT_TRUE(run.window->Dispatch(ids::kConnect));
  // The core has to run, or the wait below for the text "Running" would time out.
  ASSERT_EQ(run.context->Target().Probe().RunCore(0, 0), 0);
  run.window->LiveUpdateBox()->setChecked(true);
  // This text shows that the worker has made its way to the core state, so the pauses below meet a
  // live thread.
  ASSERT_TRUE(QTest::qWaitFor([&] { return run.window->CoreText()->text() == " Core State : Running"; }, 10000));

  // A resume wakes the worker at once, so the next pause mostly finds it in the middle of a read.
  SessionFlags &flags = run.context->Flags();
  WindowState &state = run.window->State();
  // Whether a pause meets a read is a matter of timing, hence the twenty rounds with varying
  // waits.
  for (int i = 0; i < 20; ++i) {
    run.window->PauseLiveUpdate();
    EXPECT_TRUE(flags.targetBusy);
    EXPECT_TRUE(state.liveUpdateSuspended);
    // Checked straight after the call with no wait in between: PauseLiveUpdate itself must not
    // return before the cycle has ended.
    EXPECT_FALSE(state.liveUpdateInCycle) << "pause " << i << " returned while the worker read";
    // Rounds 0, 4, 8, 12 and 16 stay paused for 350 ms, the other fifteen for 5 ms.
    QTest::qWait(i % 4 == 0 ? 350 : 5);  // a pause outlasts the worker's sleep now and then
    EXPECT_FALSE(state.liveUpdateInCycle) << "the worker read during pause " << i;
    run.window->ResumeLiveUpdate();
    EXPECT_FALSE(flags.targetBusy);
    EXPECT_FALSE(state.liveUpdateSuspended);
    // Waits 0, 1 or 2 ms in turn, so the next pause meets the worker at different points of its
    // cycle.
    QTest::qWait(i % 3);
  }
}

TEST_F(MainWindow, ConnectAndDisconnectTheSimulatedBoard) {
  simtest::SimConfigFile sim(
      "[Simulator]\nstate_dir=\ntrace=\ncontrol_socket=off\n[Board1]\ndevice=0x413\npreset=demo\n"
      "[Probe1]\nserial=SIMPROBE0000000000000001\nfirmware=V2J40S7\nboard=Board1\n");
  ProgramRun run(home.Path());
  // The widgets are looked up anew at each call, so the same helpers serve before and after the
  // disconnect.
  auto text = [&](const char *name) { return run.window->findChild<QLabel *>(name)->text(); };
  auto info = [&](int row) { return run.window->findChild<QTableWidget *>("ctl1039")->item(row, 1)->text(); };
  ASSERT_TRUE(run.window->Dispatch(ids::kConnect));
  EXPECT_TRUE(run.context->Flags().connected);
  EXPECT_EQ(info(0), "Vexa32 device 0x413");
  EXPECT_EQ(info(1), "0x413");
  EXPECT_EQ(info(2), "Rev 2.0");
  EXPECT_EQ(info(3), "1 Mbytes");
  EXPECT_EQ(text("ctl1001"), " Connected");
  EXPECT_EQ(text("ctl1002"), "Device ID:0x413 ");
  EXPECT_TRUE(run.window->Log()->toPlainText().contains("Connected via SWD."));
  // A connect that succeeds speaks through the log alone.
  EXPECT_TRUE(run.boxes.empty());

  ASSERT_TRUE(run.window->Dispatch(ids::kDisconnect));
  EXPECT_FALSE(run.context->Flags().connected);
  EXPECT_EQ(info(0), "");
  EXPECT_EQ(text("ctl1001"), " Disconnected");
  EXPECT_TRUE(run.window->Log()->toPlainText().contains("Disconnected from device."));
}

TEST_F(MainWindow, AboutOpensModally) {
  ProgramRun run(home.Path());
  QString shown;
  // Queued before the dispatch, which does not return until the dialog is closed. The timer fires
  // inside the dialog's own event loop, notes the name and closes it; set up any later, it would
  // never get its turn.
  QTimer::singleShot(0, [&] {
    QWidget *modal = QApplication::activeModalWidget();
    if (!modal) return;
    shown = modal->objectName();
    modal->close();
  });
  EXPECT_TRUE(run.window->Dispatch(ids::kAbout));
  EXPECT_EQ(shown, "aboutDialog");
}

TEST_F(MainWindow, EnterReadsAndEscapeLeavesTheWindowOpen) {
  ProgramRun run(home.Path());
  int reads = 0;
  run.window->SetCommandHandler(ids::kRead, [&] { ++reads; });
  QLineEdit *address = run.window->AddressField()->lineEdit();
  address->setFocus();
  // Return in the address field runs the read command, here the counter above.
  QTest::keyClick(address, Qt::Key_Return);
  EXPECT_EQ(reads, 1);
  // Escape is tried on the window and on the field, since either may be the one that gets the key.
  QTest::keyClick(run.window.get(), Qt::Key_Escape);
  QTest::keyClick(address, Qt::Key_Escape);
  EXPECT_TRUE(run.window->isVisible());
}

TEST_F(MainWindow, AddressFieldKeepsHexOnly) {
  ProgramRun run(home.Path());
  QLineEdit *address = run.window->AddressField()->lineEdit();
  address->clear();
  address->setFocus();
  // Typed key by key, so the field judges each character: g, h and the dash are dropped, the x
  // stays, and the eight digits 20000000 remain.
  QTest::keyClicks(address, "0x2g0h00-0000");
  EXPECT_EQ(address->text(), "0x20000000");
}

TEST_F(MainWindow, LogLinesHaveTheirColourTimeStampAndIndent) {
  ProgramRun run(home.Path());
  // The number picks the colour: 2 gives green, 5 red, and 7 leaves the default. The final false
  // asks for no box.
  run.ui.LogMessage("Memory programmed.", 2, false);
  run.ui.LogMessage("Can not read memory!\nDisable Read Out Protection and retry.", 5, false);
  run.ui.LogMessage("plain", 7, false);
  QTextDocument *doc = run.window->Log()->document();
  const QString text = doc->toPlainText();
  const QStringList lines = text.split('\n');
  // Three messages make at least four lines, since the second one holds a line break.
  ASSERT_GE(lines.size(), 4);
  const QRegularExpression stamp("^\\d\\d:\\d\\d:\\d\\d : ");
  EXPECT_TRUE(stamp.match(lines[0]).hasMatch()) << lines[0].toStdString();
  EXPECT_TRUE(lines[0].endsWith("Memory programmed."));
  // A continuation line has no time stamp; 18 spaces stand in its place.
  EXPECT_EQ(lines[2], QString(18, ' ') + "Disable Read Out Protection and retry.");
  // Each log line is one text block, and the colour of its first fragment is taken for the whole
  // line.
  auto colourOf = [&](int block) {
    QTextBlock b = doc->findBlockByNumber(block);
    return b.begin().fragment().charFormat().foreground().color();
  };
  EXPECT_EQ(colourOf(0), QColor(69, 139, 0));
  EXPECT_EQ(colourOf(1), QColor(255, 10, 10));
  // The second half of the red message is a block of its own and must carry the colour too.
  EXPECT_EQ(colourOf(2), QColor(255, 10, 10));
  // No colour is set at all, which differs from setting black: the line then follows the palette.
  EXPECT_FALSE(doc->findBlockByNumber(3).begin().fragment().charFormat().hasProperty(QTextFormat::ForegroundBrush));
  EXPECT_TRUE(run.boxes.empty());
}

TEST_F(MainWindow, BoxesComeBeforeTheirLineAndNeverWhileQuiet) {
  ProgramRun run(home.Path());
  run.ui.LogMessage("Error occured during flash mass erase!", 5, true);
  ASSERT_EQ(run.boxes.size(), 1u);
  EXPECT_EQ(run.boxes[0].text, "Error occured during flash mass erase!");
  EXPECT_EQ(run.boxes[0].caption, "Error");
  EXPECT_EQ(run.boxes[0].icon, BoxIcon::kError);
  // An empty text document still has one block, so 1 is the count before any line was added.
  EXPECT_EQ(run.linesWhenBoxed[0], 1);  // the panel was still empty
  EXPECT_TRUE(run.window->Log()->toPlainText().contains("mass erase"));

  run.ui.SetQuiet(true);
  run.ui.LogMessage("quiet error", 5, true);
  // A suppressed question counts as answered with OK, so a quiet run goes on without waiting for
  // anyone.
  EXPECT_TRUE(run.ui.AskOkCancel("Continue?", "", BoxIcon::kWarning, QuietRule::kSuppress));
  run.ui.ShowMessageBox("must show", "Dravil", BoxIcon::kWarning, QuietRule::kShow);
  // Of the three quiet calls only the one with kShow added a box. The error's box was dropped, but
  // its line is still logged.
  ASSERT_EQ(run.boxes.size(), 2u);
  EXPECT_EQ(run.boxes[1].text, "must show");
  EXPECT_TRUE(run.window->Log()->toPlainText().contains("quiet error"));
}

TEST_F(MainWindow, LinesFromAnotherThreadArriveWithoutABox) {
  ProgramRun run(home.Path());
  std::thread worker([&] {
    run.ui.LogMessage("Target is not connected anymore.", 5, true);
    run.ui.PumpMessages();  // nothing off the window's thread
  });
  worker.join();
  // The join has kept the window's thread from handling events, so the line is still waiting. It
  // arrives once the check below lets the event loop run.
  EXPECT_FALSE(run.window->Log()->toPlainText().contains("anymore"));
  QTRY_VERIFY_WITH_TIMEOUT(run.window->Log()->toPlainText().contains("Target is not connected anymore."), 5000);
  EXPECT_TRUE(run.boxes.empty());
}

TEST_F(MainWindow, SettingsAndTheLogSurviveTheRun) {
  {
    // The inner scope ends the first run completely before the log file is read and the second run
    // starts.
    ProgramRun run(home.Path());
    run.window->AddressField()->setEditText("0x20000000");
    run.window->SizeField()->setText("0x400");
    run.window->WidthField()->setCurrentIndex(0);
    // Qt sends activated only when the user picks an entry, not for setCurrentIndex, so the signal
    // is sent by hand.
    emit run.window->WidthField()->activated(0);
    run.context->Target().Settings().hot_plug = 1;
    run.ui.LogMessage("kept in Log.txt", 1, false);
    run.window->Dispatch(ids::kExit);
    EXPECT_FALSE(run.window->isVisible());
  }
  std::ifstream log(home.Path() / "Quarvex" / "Dravil" / "Log.txt");
  std::stringstream text;
  text << log.rdbuf();
  EXPECT_NE(text.str().find("kept in Log.txt"), std::string::npos);

  ProgramRun next(home.Path());
  EXPECT_EQ(next.window->AddressField()->currentText(), "0x20000000");
  EXPECT_EQ(next.window->SizeField()->text(), "0x400");
  // Entry 0 is the 8-bit width, which makes 1 byte per cell.
  EXPECT_EQ(next.window->DataWidth(), 1);
  EXPECT_EQ(next.window->WidthField()->currentText(), "8 bits");
  EXPECT_EQ(next.context->Target().Settings().hot_plug, 1);
}

}  // namespace

int main(int argc, char **argv) {
  // A platform named in the environment wins. This has to come before the QApplication, which
  // loads its platform plugin when it is constructed.
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // Takes Qt's own options out of the arguments before GoogleTest reads the rest.
  QApplication app(argc, argv);
  // Fusion comes with Qt, so the look does not depend on the desktop's style.
  QApplication::setStyle(QStyleFactory::create("Fusion"));
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
