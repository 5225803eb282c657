// The SWV viewer in the window on the simulated board running its demo: the demo's lines arrive in
// order with the right count, Stop keeps them and Clear empties them, a wrong system clock gives
// garbage without harm, a probe pulled out ends the capture with its message, and the refusals.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTextDocument>
#include <QTextEdit>
#include <functional>

#include "common/hw_constants.h"
#include "tests/sim/driver/sim_link.h"
#include "tests/support/temp_folder.h"
#include "tests/ui/program_run.h"
#include "ui/dialogs/swv_dialog.h"
#include "ui/ids.h"
#include "ui/log_panel.h"

namespace {

// Lets the window run until done() holds or the time is up.
bool WaitFor(const std::function<bool()> &done, int ms = 20000) {
  for (int waited = 0; waited < ms && !done(); waited += 20) QTest::qWait(20);
  return done();
}

struct SwvWindow : ::testing::Test {
  ProgramRun &Run(const std::string &config, const std::string &settings = {}) {
    sim = std::make_unique<simtest::SimConfigFile>(config);
    if (!settings.empty()) {
      std::filesystem::create_directories(home.Path() / "Quarvex" / "Dravil");
      WriteFile(home.Path() / "Quarvex" / "Dravil" / "Settings.ini", settings);
    }
    program = std::make_unique<ProgramRun>(home.Path(), DRAVIL_BIN_DIR);
    return *program;
  }
  CSWVDlg &Viewer() {
    EXPECT_TRUE(program->window->Dispatch(ids::kSwvViewer));
    return *program->window->SwvDialog();
  }
  TempFolder home;
  std::unique_ptr<simtest::SimConfigFile> sim;
  std::unique_ptr<ProgramRun> program;
};

TEST_F(SwvWindow, ShowsTheDemosLinesInOrder) {
  ProgramRun &run = Run(SimBoard("0x413"));
  ASSERT_TRUE(run.window->Dispatch(ids::kConnect));
  CSWVDlg &viewer = Viewer();
  EXPECT_TRUE(viewer.isVisible());
  EXPECT_EQ(viewer.ClockField()->text(), "25000000");
  EXPECT_EQ(viewer.PortList()->currentText(), "0");
  EXPECT_EQ(viewer.PortList()->count(), 33);

  viewer.StartOrStop();
  EXPECT_EQ(viewer.StartButton()->text(), "STOP");
  EXPECT_FALSE(viewer.ClockField()->isEnabled());
  EXPECT_TRUE(run.window->Log()->document()->toPlainText().contains("SWV Reception started."));
  const QRegularExpression line("Hello from 0x413, tick (\\d+)\n");
  ASSERT_TRUE(WaitFor([&] { return viewer.Pane()->toPlainText().count("Hello from") >= 4; }))
      << viewer.Pane()->toPlainText().toStdString();

  viewer.StartOrStop();
  QTest::qWait(300);  // what the reader posted before it stopped
  const QString text = viewer.Pane()->toPlainText();
  EXPECT_EQ(viewer.StartButton()->text(), "Start");
  EXPECT_TRUE(viewer.ClockField()->isEnabled());
  // Every line is whole and the ticks rise; the count is every byte shown.
  long previous = -1;
  int lines = 0;
  for (auto it = line.globalMatch(text); it.hasNext(); ++lines) {
    const long tick = it.next().captured(1).toLong();
    EXPECT_GT(tick, previous);
    previous = tick;
  }
  EXPECT_GE(lines, 4);
  EXPECT_EQ(text.count('\n'), lines);  // nothing but the demo's lines, the last perhaps cut short
  EXPECT_EQ(viewer.StatusLine()->text().toStdString(),
            "SWV Frequency: 1923 KHz  |   ITM Stimulus port: 0   |   Status: Stopped    |   Printf data number: " +
                std::to_string(text.size()));

  // Stop kept the text; Clear empties it and the count.
  viewer.Clear();
  EXPECT_TRUE(viewer.Pane()->toPlainText().isEmpty());
  EXPECT_TRUE(viewer.StatusLine()->text().endsWith("Printf data number: 0"));

  // Closing keeps the clock and port in the settings.
  viewer.PortList()->setCurrentIndex(0);
  viewer.reject();
  const std::string settings = ReadFile(home.Path() / "Quarvex" / "Dravil" / "Settings.ini");
  EXPECT_NE(settings.find("[SWV]"), std::string::npos);
  EXPECT_NE(settings.find("Port=255"), std::string::npos);
  EXPECT_NE(settings.find("SystemClk=25000000"), std::string::npos);
}

TEST_F(SwvWindow, AWrongClockGivesGarbageWithoutHarm) {
  ProgramRun &run = Run(SimBoard("0x413"), "[SWV]\nPort=40\nSystemClk=8000000\n");
  ASSERT_TRUE(run.window->Dispatch(ids::kConnect));
  CSWVDlg &viewer = Viewer();
  EXPECT_EQ(viewer.PortList()->currentText(), "All");
  viewer.StartOrStop();
  EXPECT_EQ(run.context->Target().ReadTargetWord(HW_ITM_TER), 0xFFFFFFFFu);
  QTest::qWait(1500);
  viewer.StartOrStop();
  EXPECT_FALSE(viewer.Pane()->toPlainText().contains("Hello from"));
  EXPECT_TRUE(run.boxes.empty());
}

TEST_F(SwvWindow, AProbePulledOutEndsTheCapture) {
  ProgramRun &run = Run(SimBoard("0x413"));
  ASSERT_TRUE(run.window->Dispatch(ids::kConnect));
  CSWVDlg &viewer = Viewer();
  viewer.StartOrStop();
  ASSERT_TRUE(WaitFor([&] { return viewer.Pane()->toPlainText().contains("Hello from"); }));
  EXPECT_EQ(simtest::CallSimulator(DRAVIL_BIN_DIR, "VortinSim_Control", "probe.unplug Probe1"), "OK");
  ASSERT_TRUE(WaitFor([&] { return run.Boxed("Disconnected from SWV Trace port!"); }));
  EXPECT_EQ(viewer.StartButton()->text(), "Start");
  EXPECT_TRUE(viewer.ClockField()->isEnabled());
  EXPECT_TRUE(viewer.Pane()->toPlainText().contains("Hello from"));
}

// A start the viewer refuses, and what it says.
struct Refusal {
  const char *name;
  std::string config;
  int interface;
  std::string message;
};

class SwvRefusal : public SwvWindow, public ::testing::WithParamInterface<Refusal> {};

void PrintTo(const Refusal &refusal, std::ostream *out) { *out << refusal.name; }

TEST_P(SwvRefusal, NamesTheReason) {
  ProgramRun &run = Run(GetParam().config);
  run.context->Target().Settings().interface = GetParam().interface;
  run.context->Target().Settings().reset_mode = kSoftwareReset;  // J12 cannot drive the reset line
  ASSERT_TRUE(run.window->Dispatch(ids::kConnect));
  const std::uint32_t enable = run.context->Target().ReadTargetWord(HW_ITM_TER);
  CSWVDlg &viewer = Viewer();
  viewer.StartOrStop();
  EXPECT_TRUE(run.Boxed(GetParam().message)) << (run.boxes.empty() ? "" : run.boxes.back().text);
  EXPECT_EQ(viewer.StartButton()->text(), "Start");
  EXPECT_EQ(run.context->Target().ReadTargetWord(HW_ITM_TER), enable);  // nothing was set up
}

const Refusal kRefusals[] = {
    {"OldFirmware", SimBoard("0x413", "V2J12S0"), kSwd,
     "SWV is supported by Vortin\\V2 with firmware version V2J13Sx and later!"},
    {"DeviceWithoutSwv", SimBoard("0x440"), kSwd, "Vexa32 device 0x440 doesn't support SWV! "},
    {"Jtag", SimBoard("0x413"), kJtag, "SWV is not supported on JTAG!\nPlease select SWD from Target>Settings menu."},
};

INSTANTIATE_TEST_SUITE_P(Starts, SwvRefusal, ::testing::ValuesIn(kRefusals),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
