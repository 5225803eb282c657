// The settings dialog in the window on the simulated probes and boards: what it shows for each
// kind of probe and target, a change of wire and clock that OK connects with, the connect-under-
// reset rule, the refusal of core reset on a Cortex-M0, Cancel, and the Firmware update command.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <chrono>
#include <functional>
#include <thread>

#include "tests/sim/driver/sim_link.h"
#include "tests/support/temp_folder.h"
#include "tests/ui/program_run.h"
#include "ui/dialogs/settings_dialog.h"
#include "ui/ids.h"
#include "ui/log_panel.h"

namespace {

// Keeps the list's order, so one comparison checks the count, the order and the exact wording,
// trailing spaces included.
std::vector<std::string> Items(QComboBox *list) {
  std::vector<std::string> items;
  for (int i = 0; i < list->count(); ++i) items.push_back(list->itemText(i).toStdString());
  return items;
}

// What the user does with a list: a choice, as the list reports it.
void Choose(QComboBox *list, int index) {
  list->setCurrentIndex(index);
  // Qt sends activated only for a choice made by the user, not for setCurrentIndex, so it is
  // emitted by hand once the index is in place.
  emit list->activated(index);
}

// Runs the Settings command; inside runs once the dialog is up, and the dialog is cancelled
// afterwards unless inside closed it.
void InDialog(ProgramRun &run, const std::function<void(CSettingsDlg &)> &inside) {
  CSettingsDlg *dialog = run.window->SettingsDialog();
  // Set up before the command, because Dispatch returns only after the dialog has closed. That
  // also keeps the captured reference to inside good for as long as the timer may use it.
  WhenShown(dialog, [dialog, &inside] { inside(*dialog); });
  // A failing ASSERT leaves this helper only; the calling test goes on with its own checks.
  ASSERT_TRUE(run.window->Dispatch(ids::kSettings));
}

struct SettingsWindow : ::testing::Test {
  // Puts the simulator's configuration in place before the program starts, as ProgramRun's
  // constructor already initialises the window. The reference returned belongs to the fixture, and
  // a second call would replace the run behind it.
  ProgramRun &Run(const std::string &config, const std::filesystem::path &programFolder = DRAVIL_BIN_DIR) {
    sim = std::make_unique<simtest::SimConfigFile>(config);
    program = std::make_unique<ProgramRun>(home.Path(), programFolder);
    return *program;
  }
  // Members are destroyed in reverse order, so the program closes its window while the simulator's
  // configuration and the home folder still exist.
  TempFolder home;
  std::unique_ptr<simtest::SimConfigFile> sim;
  std::unique_ptr<ProgramRun> program;
};

TEST_F(SettingsWindow, ChangesTheWireAndClockAndConnectsWithThem) {
  ProgramRun &run = Run(SimBoard("0x413", "V2J40S7"));
  bool connected = false;
  InDialog(run, [&](CSettingsDlg &d) {
    EXPECT_EQ(Items(d.Probes()), std::vector<std::string>{kSimProbeSerial});
    EXPECT_EQ(d.Firmware()->text(), "V2J40S7");
    EXPECT_EQ(d.DeviceName()->text().toStdString(), run.context->Target().DeviceName());
    // The voltage is measured: the fourth range item shows it, and there is nothing to choose.
    EXPECT_TRUE(d.VoltageLabel()->isVisibleTo(&d));
    // isVisibleTo asks whether the widget itself is hidden within the dialog, whatever the state
    // of the dialog's own window. The prompt and the voltage label take turns: one shows when the
    // other does not.
    EXPECT_FALSE(d.RangePrompt()->isVisibleTo(&d));
    EXPECT_EQ(d.Ranges()->currentText(), "3.3 V");
    EXPECT_FALSE(d.Ranges()->isEnabled());
    EXPECT_TRUE(d.Swd()->isChecked());
    EXPECT_EQ(d.Clocks()->count(), 11);
    EXPECT_EQ(d.Clocks()->currentText(), "4,0 MHz   ");
    EXPECT_EQ(d.Clocks()->itemText(0), "005 KHz   ");
    EXPECT_EQ(Items(d.ConnectionModes()), (std::vector<std::string>{"Normal", "Hot Plug", "Connect Under Reset"}));
    EXPECT_EQ(Items(d.ResetModes()),
              (std::vector<std::string>{"Software System Reset", "Core Reset", "Hardware Reset"}));
    EXPECT_EQ(d.ResetModes()->currentIndex(), 2);
    EXPECT_EQ(Items(d.AccessPorts()), std::vector<std::string>{"Access Port 0"});
    EXPECT_FALSE(d.AccessPorts()->isEnabled());

    // The click refills the clock list before it returns: eleven SWD clocks give way to seven JTAG
    // ones, with another default.
    d.Jtag()->click();
    EXPECT_EQ(d.Clocks()->count(), 7);
    EXPECT_EQ(d.Clocks()->currentText(), "9,000 MHz   ");
    Choose(d.Clocks(), 5);
    EXPECT_EQ(d.Clocks()->currentText(), "4,500 MHz   ");
    EXPECT_EQ(d.DeviceName()->text().toStdString(), run.context->Target().DeviceName());  // found over JTAG
    d.OkButton()->click();
    // Read while the Settings command is still running, so it shows that OK itself made the
    // connection, not something done after the dialog closed.
    connected = run.context->Flags().connected;
  });
  EXPECT_TRUE(connected);
  EXPECT_TRUE(run.Logged("Connected via JTAG."));
  EXPECT_TRUE(run.Logged("JTAG Frequency = 4,5 MHz."));
  EXPECT_EQ(run.context->Target().Settings().interface, kJtag);
  // The stored index is not the list position: item 5 of the seven is kept as 1, which matches
  // counting from the list's end, 6 - 5.
  EXPECT_EQ(run.context->Target().Settings().jtag_clock_index, 1);
  EXPECT_EQ(run.window->DeviceBuffer().base, 0x08000000u);  // the device memory was read anew
}

// One kind of probe or target, and what the dialog shows for it.
struct Shown {
  // Becomes the last part of the test's name, so it must be unique in the table and hold only
  // letters, digits and underscores.
  const char *name;
  std::string config;
  // kSwd or kJtag, written to the target's settings before the dialog opens.
  int interface;
  // Also receives the run, for checks on the log and the boxes; only the NoProbe case uses it.
  std::function<void(CSettingsDlg &, ProgramRun &)> check;
};

// GoogleTest finds this overload by the argument's namespace and prints the case's name in its
// messages; otherwise it would print the bytes of the struct.
void PrintTo(const Shown &shown, std::ostream *out) { *out << shown.name; }

// WithParamInterface adds only the parameter. TestWithParam would bring in a second
// ::testing::Test base beside the one SettingsWindow has.
class SettingsShown : public SettingsWindow, public ::testing::WithParamInterface<Shown> {};

TEST_P(SettingsShown, ForTheProbeAndTarget) {
  ProgramRun &run = Run(GetParam().config);
  run.context->Target().Settings().interface = GetParam().interface;
  InDialog(run, [&](CSettingsDlg &d) { GetParam().check(d, run); });
}

// SimBoard's text ends inside the probe's section, so a key added after it, such as plugged=0,
// belongs to the probe, while a bracketed heading opens a new section. The table must stay above
// the instantiation below, which reads it during static initialisation.
const Shown kShown[] = {
    {"JtagOnJ23", SimBoard("0x413", "V2J23S7"), kJtag,
     [](CSettingsDlg &d, ProgramRun &) {
       EXPECT_EQ(Items(d.Clocks()), std::vector<std::string>{"1,0 MHz   "});
       EXPECT_FALSE(d.Clocks()->isEnabled());
       EXPECT_TRUE(d.Jtag()->isChecked());
       // J23 cannot read the access ports' registers.
       EXPECT_EQ(Items(d.AccessPorts()), std::vector<std::string>{"Upgrade Vortin firmware"});
     }},
    {"OldFirmwareSerial",
     "[Board1]\ndevice=0x413\n[Probe1]\nserial=303030303030303030303031\nfirmware=V2J40S7\nboard=Board1\n", kSwd,
     [](CSettingsDlg &d, ProgramRun &) {
       EXPECT_EQ(Items(d.Probes()), std::vector<std::string>{"Old Vortin firmware/Vortin already used"});
       // The firmware is still read here, which tells this case from a probe that cannot be
       // opened, although the probe list shows the same text for both.
       EXPECT_EQ(d.Firmware()->text(), "V2J40S7");
     }},
    {"ProbeThatCannotBeOpened", SimBoard("0x413", "V2J40S7") + "[Fault1]\nmatch=probe:Probe1\naction=open_fail\ncount=0\n",
     kSwd,
     [](CSettingsDlg &d, ProgramRun &) {
       EXPECT_EQ(Items(d.Probes()), std::vector<std::string>{"Old Vortin firmware/Vortin already used"});
       EXPECT_EQ(d.Firmware()->text(), "USB Communication Error");
       EXPECT_EQ(d.DeviceName()->text(), "--");
       EXPECT_FALSE(d.Swd()->isEnabled());
     }},
    {"UnmeasuredVoltageOnASectorDevice", SimBoard("0x413", "V1J13S0", "demo", "product_id=0x3744\n"), kSwd,
     [](CSettingsDlg &d, ProgramRun &) {
       EXPECT_EQ(d.Firmware()->text(), "V1J13S0");
       EXPECT_TRUE(d.RangePrompt()->isVisibleTo(&d));
       EXPECT_FALSE(d.VoltageLabel()->isVisibleTo(&d));
       EXPECT_EQ(Items(d.Ranges()), (std::vector<std::string>{"1.8 - 2.1 V", "2.1 - 2.7 V", "2.7 - 3.6 V"}));
       // Index 2 is "2.7 - 3.6 V": the highest of the three ranges is preselected.
       EXPECT_EQ(d.Ranges()->currentIndex(), 2);
       EXPECT_TRUE(d.Ranges()->isEnabled());
       EXPECT_EQ(Items(d.Clocks()), std::vector<std::string>{"Old Firmware   "});
       EXPECT_FALSE(d.Clocks()->isEnabled());
     }},
    {"UnmeasuredVoltageElsewhere", SimBoard("0x410", "V1J13S0", "demo", "product_id=0x3744\n"), kSwd,
     [](CSettingsDlg &d, ProgramRun &) {
       // Same probe as in the case before; only the device differs, and with it the dialog goes
       // back to the plain label and offers no range.
       EXPECT_TRUE(d.VoltageLabel()->isVisibleTo(&d));
       EXPECT_EQ(d.Ranges()->currentText(), "--");
       EXPECT_FALSE(d.Ranges()->isEnabled());
     }},
    {"TwoAccessPorts", SimBoard("0x495", "V2J40S7"), kSwd,
     [](CSettingsDlg &d, ProgramRun &) {
       EXPECT_EQ(Items(d.AccessPorts()), (std::vector<std::string>{"Access Port 0", "Access Port 1"}));
       // The list is enabled only when there is a choice; the single port of the first test leaves
       // it disabled.
       EXPECT_TRUE(d.AccessPorts()->isEnabled());
       EXPECT_EQ(d.AccessPorts()->currentIndex(), 0);
     }},
    {"NoProbe", SimBoard("0x413", "V2J40S7") + "plugged=0\n", kSwd,
     [](CSettingsDlg &d, ProgramRun &run) {
       EXPECT_EQ(Items(d.Probes()), std::vector<std::string>{"No Vortin detected !"});
       EXPECT_EQ(d.Firmware()->text(), "--");
       EXPECT_EQ(d.DeviceName()->text(), "--");
       EXPECT_EQ(Items(d.Clocks()), std::vector<std::string>{"--"});
       for (QWidget *w : std::initializer_list<QWidget *>{d.Swd(), d.Jtag(), d.Clocks(), d.ConnectionModes(),
                                                           d.ResetModes(), d.LowPower(), d.AccessPorts()}) {
         // The object name is added to the message because the loop would otherwise not tell which
         // widget failed.
         EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
       }
       EXPECT_TRUE(run.Logged("No Vortin detected !"));
       // A missing probe is reported in the log alone, without a box to answer.
       EXPECT_TRUE(run.boxes.empty());
     }},
};

INSTANTIATE_TEST_SUITE_P(Probes, SettingsShown, ::testing::ValuesIn(kShown),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(SettingsWindow, ConnectUnderResetTakesTheHardwareReset) {
  ProgramRun &run = Run(SimBoard("0x413", "V2J40S7"));
  // The first test finds Hardware Reset already selected, so this one starts from software reset;
  // otherwise the rule could not be seen to change anything.
  run.context->Target().Settings().reset_mode = kSoftwareReset;
  bool answer = false;
  // Replaces the presenter of ProgramRun, which agrees to everything. It still records into
  // run.boxes, so Boxed keeps working, and it reads answer at each call, so the test can change
  // its reply while the dialog is open.
  run.ui.SetBoxPresenter([&](const std::string &text, const std::string &caption, BoxIcon icon, bool) {
    run.boxes.push_back({text, caption, icon});
    return answer;
  });
  InDialog(run, [&](CSettingsDlg &d) {
    EXPECT_EQ(d.ResetModes()->currentIndex(), 0);
    // This box is a notice: the reset mode changes to Hardware Reset although the presenter
    // answers false.
    Choose(d.ConnectionModes(), 2);
    EXPECT_TRUE(run.Boxed("Connection mode is \"Connect Under Reset\".\n\"Hardware Reset\" mode will be selected."));
    EXPECT_EQ(d.ResetModes()->currentText(), "Hardware Reset");
    // Software reset again, then OK: the question; going back keeps the dialog open.
    d.ResetModes()->setCurrentIndex(0);
    d.OkButton()->click();
    // Boxed compares the whole text, so the notice seen earlier, which begins the same way, cannot
    // satisfy this check.
    EXPECT_TRUE(run.Boxed("Connection mode is \"Connect Under Reset\".\n\"Hardware Reset\" mode will be "
                           "selected. Do you want to continue?"));
    EXPECT_TRUE(d.isVisible());
    answer = true;
    d.OkButton()->click();
    EXPECT_FALSE(d.isVisible());
  });
  EXPECT_TRUE(run.context->Flags().connected);
  // The list stood at software reset when OK was clicked; agreeing to the question stored the
  // hardware reset instead.
  EXPECT_EQ(run.context->Target().Settings().reset_mode, kHardwareReset);
  EXPECT_TRUE(run.Logged("Connection mode : Connect Under Reset."));
}

TEST_F(SettingsWindow, RefusesCoreResetOnACortexM0AndCancelKeepsTheSettings) {
  ProgramRun &run = Run(SimBoard("0x440", "V2J40S7"));
  // Connected beforehand, so that there is a session for Cancel to bring back.
  ASSERT_TRUE(run.window->Dispatch(ids::kConnect));
  // A copy, not a reference, so later changes to the target's settings do not reach it.
  const ConnectionSettings before = run.context->Target().Settings();
  std::filesystem::path opened;
  InDialog(run, [&](CSettingsDlg &d) {
    // Stands in for opening a folder on the desktop: it notes the path and reports success.
    d.openFolder = [&](const std::filesystem::path &folder) {
      opened = folder;
      return true;
    };
    d.FolderButton()->click();
    // Index 1 is Core Reset. It is set without the activated signal, so the refusal checked below
    // comes from OK.
    d.ResetModes()->setCurrentIndex(1);
    d.OkButton()->click();
    EXPECT_TRUE(run.Boxed("Core Reset mode is not supported for Cortex M0/M0+ devices"));
    EXPECT_TRUE(d.isVisible());
    // A change of wire and mode, then Cancel.
    d.Jtag()->click();
    // The dialog is left open on purpose: WhenShown then rejects it, and that is the Cancel being
    // tested.
    Choose(d.ConnectionModes(), 1);
  });
  EXPECT_EQ(opened, home.Path() / "Quarvex" / "Dravil");
  EXPECT_TRUE(run.context->Target().Settings() == before);
  // The dialog connected over its own choices; the session is connected again as it was.
  EXPECT_TRUE(run.context->Flags().connected);
  // A real read shows that the link works, beyond what the flag says. The mask keeps the low
  // twelve bits, which hold the device number 0x440 given to the board.
  EXPECT_EQ(run.context->Target().ReadTargetWord(0x40015800) & 0xFFF, 0x440u);
}

// The simulator's report of its probes, through its own text call.
std::string SimulatorStatus() { return simtest::CallSimulator(DRAVIL_BIN_DIR, "VortinSim_Control", "status"); }

TEST_F(SettingsWindow, FirmwareUpdateUpgradesTheProbe) {
  TempFolder control;
  ProgramRun &run = Run(SimBoard("0x413", "V2J22S7", "demo", "[Simulator]\ncontrol_socket=" + control.Path().string() + "\n"));
  ASSERT_TRUE(run.window->Dispatch(ids::kConnect));
  ASSERT_TRUE(run.Logged("Vortin Firmware version : V2J22S7"));
  ASSERT_TRUE(run.window->Dispatch(ids::kFirmwareUpdate));
  // The command drops the session, so the test has to connect again before it can see the new
  // firmware.
  EXPECT_FALSE(run.context->Flags().connected);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // The upgrade may still be going on when the command returns, so the status is asked for every
  // 50 ms, for 30 seconds at most.
  while (SimulatorStatus().find("firmware V2J40S7") == std::string::npos &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // The loop also ends when time runs out, so the result is checked once more, with the status as
  // the failure message.
  ASSERT_NE(SimulatorStatus().find("firmware V2J40S7"), std::string::npos) << SimulatorStatus();
  ASSERT_TRUE(run.window->Dispatch(ids::kConnect));
  // The first connection logged V2J22S7, so this line can only come from the second one.
  EXPECT_TRUE(run.Logged("Vortin Firmware version : V2J40S7"));
  EXPECT_TRUE(run.boxes.empty());
}

TEST_F(SettingsWindow, FirmwareUpdateWithoutTheUpgradeTool) {
  // The home folder serves as the program folder here, so the upgrade tool is not found in it.
  ProgramRun &run = Run(SimBoard("0x413", "V2J40S7"), home.Path());
  ASSERT_TRUE(run.window->Dispatch(ids::kConnect));
  ASSERT_TRUE(run.window->Dispatch(ids::kFirmwareUpdate));
  EXPECT_TRUE(run.Boxed("Can not open VortinUpgrade.exe!"));
  EXPECT_TRUE(run.Logged("Can not open VortinUpgrade.exe!"));
  // The session is dropped even though the tool could not be started.
  EXPECT_FALSE(run.context->Flags().connected);
}

}  // namespace
