// The core panel in the window on the simulated board running its demo: opening halts the core,
// an edited register lands in the core (with stray letters dropped), Step moves the PC by one
// instruction, Run leaves every field unknown, and the resets under read-out protection.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <functional>

#include "tests/sim/driver/sim_link.h"
#include "tests/support/temp_folder.h"
#include "tests/ui/program_run.h"
#include "ui/dialogs/core_dialog.h"
#include "ui/ids.h"
#include "ui/log_panel.h"

namespace {

// Runs the MCU core command; inside runs once the panel is up, which is closed afterwards.
void InPanel(ProgramRun &run, const std::function<void(CCoreDlg &)> &inside) {
  CCoreDlg *panel = run.window->CoreDialog();
  WhenShown(panel, [panel, &inside] { inside(*panel); });
  ASSERT_TRUE(run.window->Dispatch(ids::kMcuCore));
}

std::uint32_t CoreRegister(ProgramRun &run, int number) {
  std::uint32_t value = 0;
  EXPECT_EQ(run.context->Target().Probe().ReadCoreRegister(number, &value, 0), status::kOk);
  return value;
}

int CoreState(ProgramRun &run) {
  int state = -1;
  run.context->Target().Probe().GetCoreState(&state, 0);
  return state;
}

std::uint32_t FieldValue(CCoreDlg &panel, int field) { return panel.Field(field)->text().toUInt(nullptr, 16); }

// A 16-bit Thumb instruction that cannot change the flow: the PC then moves on by two.
bool IsStraightThumb16(std::uint16_t h) {
  if ((h & 0xF800) >= 0xE800) return false;                                      // 32-bit
  if ((h & 0xF000) == 0xD000 || (h & 0xF800) == 0xE000) return false;            // B, SVC, UDF
  if ((h & 0xFF00) == 0x4700 || (h & 0xF500) == 0xB100 || (h & 0xFF00) == 0xBD00) return false;
  if ((h & 0xFF00) == 0xBF00 || (h & 0xFF00) == 0xBE00) return false;            // IT and hints, BKPT
  if ((h & 0xFC00) == 0x4400 && (h & 0x87) == 0x87) return false;                // ADD/MOV to PC
  return true;
}

struct CorePanelWindow : ::testing::Test {
  ProgramRun &Connected(const std::string &preset) {
    sim = std::make_unique<simtest::SimConfigFile>(SimBoard("0x413", "V2J40S7", preset));
    program = std::make_unique<ProgramRun>(home.Path(), DRAVIL_BIN_DIR);
    EXPECT_TRUE(program->window->Dispatch(ids::kConnect));
    return *program;
  }
  TempFolder home;
  std::unique_ptr<simtest::SimConfigFile> sim;
  std::unique_ptr<ProgramRun> program;
};

TEST_F(CorePanelWindow, HaltsEditsStepsAndRunsTheCore) {
  ProgramRun &run = Connected("demo");
  run.context->Target().Probe().RunCore(0, 0);
  ASSERT_EQ(CoreState(run), kCoreRunning);
  InPanel(run, [&](CCoreDlg &panel) {
    EXPECT_EQ(CoreState(run), kCoreHalted);
    EXPECT_EQ(panel.CoreState()->text(), "Halted");
    const std::uint32_t pc = CoreRegister(run, kRegPc);
    EXPECT_EQ(panel.Field(kFieldPc)->text().toStdString(), RegisterText(pc));
    EXPECT_TRUE(panel.Field(4)->isReadOnly());

    // A letter among the digits is dropped; Read core registers writes the edit.
    panel.Field(0)->setFocus();
    panel.Field(0)->clear();
    QTest::keyClicks(panel.Field(0), "0x12G34");
    panel.ReadButton()->click();
    EXPECT_EQ(CoreRegister(run, 0), 0x1234u);
    EXPECT_EQ(panel.Field(0)->text(), "0x1234");
    // Leaving R1 writes it at once.
    panel.Field(1)->clear();
    QTest::keyClicks(panel.Field(1), "abcd");
    panel.LeaveField(1);
    EXPECT_EQ(CoreRegister(run, 1), 0xABCDu);

    // Step over straight instructions of the demo, one at a time.
    int stepped = 0;
    for (int i = 0; i < 64 && stepped < 3; ++i) {
      const std::uint32_t at = FieldValue(panel, kFieldPc);
      const auto h = static_cast<std::uint16_t>(run.context->Target().ReadTargetWord(at & ~3u) >> (8 * (at & 2)));
      panel.StepButton()->click();
      if (!IsStraightThumb16(h)) continue;
      EXPECT_EQ(FieldValue(panel, kFieldPc), at + 2) << std::hex << h;
      ++stepped;
    }
    EXPECT_EQ(stepped, 3);
    EXPECT_EQ(panel.CoreState()->text(), "Halted");

    panel.RunButton()->click();
    EXPECT_EQ(CoreState(run), kCoreRunning);
    EXPECT_EQ(panel.CoreState()->text(), "Running");
    for (int field = 0; field < kCoreFieldCount; ++field) EXPECT_EQ(panel.Field(field)->text(), "--") << field;
  });
  EXPECT_TRUE(run.boxes.empty()) << run.boxes.front().text;
}

// At level 1 the debugger's arrival closes the flash to the core until the next power-on, so the
// core cannot fetch its reset vector: it is in lockup, not halted in flash, after every reset. The
// panel then resets once and runs it, and says nothing of stepping or running from flash.
TEST_F(CorePanelWindow, SystemResetUnderReadProtection) {
  ProgramRun &run = Connected("rdp1");
  auto resets = [] {
    const std::string status = simtest::CallSimulator(DRAVIL_BIN_DIR, "VortinSim_Control", "board Board1");
    const std::size_t at = status.find(" resets ");
    return at == std::string::npos ? -1L : std::stol(status.substr(at + 8));
  };
  run.boxes.clear();
  InPanel(run, [&](CCoreDlg &panel) {
    ASSERT_EQ(run.boxes.size(), 1u);
    EXPECT_EQ(run.boxes[0].text,
              "Read Out Protection is activated!\nDebug features are available only when booting from SRAM memory!");
    const long before = resets();
    panel.SystemResetButton()->click();
    EXPECT_EQ(resets(), before + 1);
    // Let go, the core locks up at its first fetch from the closed flash.
    for (int waited = 0; waited < 2000 && CoreState(run) != kCoreLockedUp; waited += 10) QTest::qWait(10);
    EXPECT_EQ(CoreState(run), kCoreLockedUp);
    panel.StepButton()->click();
    EXPECT_EQ(panel.Field(kFieldPc)->text(), "0xfffffffe");
    EXPECT_EQ(run.boxes.size(), 1u);
  });
}

}  // namespace
