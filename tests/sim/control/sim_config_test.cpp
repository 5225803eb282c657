#include "sim/control/sim_config.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>

#include "common/hw_xmem.h"
#include "sim/board/device_model.h"
#include "sim/control/control_socket_folder.h"
#include "sim/control/sim_log.h"
#include "sim/tool/configured_control_folder.h"
#include "tests/support/temp_folder.h"

namespace {

using ::testing::HasSubstr;

// Sets or clears an environment variable for one test, restoring it afterwards.
class EnvOverride {
 public:
  EnvOverride(const char *name, const char *value) : name_(name) {
    // old_ stays empty if the variable was not set, which lets the destructor tell that from an
    // empty value. A copy is needed because setenv may invalidate the pointer from getenv.
    if (const char *old = std::getenv(name)) old_ = old;
    // Null removes the variable, while an empty string sets it to nothing. The lookup tests need
    // both. setenv copies the text, so the value may come from a temporary path.
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~EnvOverride() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  // Just the pointer is kept, so the name must outlive this object, as a literal does.
  const char *name_;
  std::optional<std::string> old_;
};

void WriteText(const std::filesystem::path &path, const std::string &text) {
  // The unnamed stream is closed at the end of the statement, so the text is in the file before
  // the caller reads it. Binary mode keeps line ends as given.
  std::ofstream(path, std::ios::binary) << text;
}

bool Parse(const std::string &text, sim::SimConfig &config, std::string &error) {
  return sim::ParseSimConfig(text, "t.ini", "/base", config, error);
}

TEST(SimConfig, EmbeddedDefaultIsOneCurrentProbeWiredToTheDemoBoard) {
  // The default state folder and log lie under the home folder, so a fixed HOME makes their paths
  // predictable.
  const EnvOverride home("HOME", "/home/someone");
  sim::SimConfig config;
  std::string error;
  // The built-in text passes through the same parser as a file. The base folder /lib leaves no
  // trace in the paths below, because those start from the home folder.
  ASSERT_TRUE(sim::ParseSimConfig(sim::EmbeddedDefaultConfig(), sim::kEmbeddedConfigName, "/lib", config, error))
      << error;
  EXPECT_FALSE(config.simulator.strict);
  EXPECT_EQ(config.simulator.timing.kind, sim::TimingKind::kFast);
  EXPECT_TRUE(config.simulator.controlSocket);
  EXPECT_TRUE(config.simulator.controlFolder.empty());
  EXPECT_EQ(config.simulator.stateDir, "/home/someone/.local/state/vortin-sim");
  EXPECT_EQ(config.simulator.trace, "/home/someone/.local/state/vortin-sim/vortinsim.log");

  ASSERT_EQ(config.probes.size(), 1u);
  const sim::ProbeOptions &probe = config.probes[0];
  EXPECT_EQ(probe.name, "Probe1");
  EXPECT_EQ(probe.serial.size(), 24u);
  EXPECT_EQ(probe.productId, 0x3748);
  EXPECT_EQ(probe.V, 2);
  EXPECT_EQ(probe.J, 40);
  EXPECT_EQ(probe.S, 7);
  EXPECT_EQ(probe.powerUpMode, 1);
  EXPECT_TRUE(probe.plugged);
  EXPECT_FALSE(probe.busy);
  EXPECT_EQ(probe.board, "Board1");

  ASSERT_EQ(config.boards.size(), 1u);
  const sim::BoardOptions &board = config.boards[0].options;
  EXPECT_EQ(board.name, "Board1");
  EXPECT_EQ(board.device, 0x413);
  EXPECT_EQ(board.revision, 0x1007);
  EXPECT_EQ(board.flashKb, 1024u);
  EXPECT_DOUBLE_EQ(board.voltage, 3.3);
  EXPECT_EQ(board.coreClockHz, 25'000'000u);
  EXPECT_EQ(board.preset, "demo");
  // No key sets this path: it is the simulator's state folder with the board's name added.
  EXPECT_EQ(board.stateFolder, "/home/someone/.local/state/vortin-sim/Board1");
  EXPECT_TRUE(config.faults.empty());
  EXPECT_FALSE(config.hasProduction);
}

TEST(SimConfig, ReadsEverySectionAndKeyWithoutRegardToCaseCommentsLineEndsOrBom) {
  const std::string text =
      "\xEF\xBB\xBF; a full configuration\r\n"
      "[SIMULATOR]\r\n"
      "Strict = 1\r\n"
      "timing=Realistic ; with a comment\r\n"
      "timing.Sector_Erase_ms=12.5\r\n"
      "state_dir=state\r\n"
      "trace=/var/log/sim.log\r\n"
      "control_socket=off\r\n"
      "seed=0x10\r\n"
      "\r\n"
      "[probe1]\r\n"
      "serial=ABC\r\n"
      "product_id=0x3744\r\n"
      "vendor_id=4660\r\n"
      "firmware=v1j13s0\r\n"
      "power_up_mode=3\r\n"
      "plugged=0\r\n"
      "busy=1\r\n"
      "board=boarda\r\n"
      "[Probe2]\n"
      "firmware=V2J22M3\n"
      "[BoardA]\n"
      "device=0x413\n"
      "revision=0x1001\n"
      "id_location=0xE0042000\n"
      "core=m4\n"
      "dual_core=0\n"
      "flash_kb=512\n"
      "voltage=2.5\n"
      "core_clock_hz=16000000\n"
      "max_swd_khz=950\n"
      "max_jtag_khz=0x100\n"
      "jtag=0\n"
      "preset=BLANK\n"
      "firmware_cmd=7\n"
      "external_reset=1\n"
      "external=NOR,SDRAM\n"
      "option.rdp=1\n"
      "option.raw.OPTCR=0x0FFF55EC\n"
      "[Fault1]\n"
      "match=cmd:F2 07, addr:0x08000000-0x080FFFFF, nth:3\n"
      "action=status:0x11\n"
      "count=0\n"
      "[FaultUsb]\n"
      "action=usb_error\n"
      "[Production]\n"
      "probe=PROBE1\n"
      "boards=BoardA\n"
      "insert_after_s=2\n"
      "remove_when=id_polls:2\n";
  sim::SimConfig config;
  std::string error;
  ASSERT_TRUE(sim::ParseSimConfig(text, "full.ini", "/etc/sim", config, error)) << error;

  const sim::SimulatorSettings &s = config.simulator;
  EXPECT_TRUE(s.strict);
  EXPECT_EQ(s.timing.kind, sim::TimingKind::kRealistic);
  EXPECT_DOUBLE_EQ(s.timing.overridesMs.at("sector_erase"), 12.5);
  EXPECT_EQ(s.stateDir, "/etc/sim/state");
  EXPECT_EQ(s.trace, "/var/log/sim.log");
  EXPECT_FALSE(s.controlSocket);
  EXPECT_EQ(s.seed, 16u);

  ASSERT_EQ(config.probes.size(), 2u);
  const sim::ProbeOptions &p1 = config.probes[0];
  EXPECT_EQ(p1.name, "probe1");
  EXPECT_EQ(p1.serial, "ABC");
  EXPECT_EQ(p1.productId, 0x3744);
  EXPECT_EQ(p1.vendorId, 4660);
  EXPECT_EQ(p1.V, 1);
  EXPECT_EQ(p1.J, 13);
  EXPECT_EQ(p1.S, 0);
  EXPECT_EQ(p1.powerUpMode, 3);
  EXPECT_FALSE(p1.plugged);
  EXPECT_TRUE(p1.busy);
  EXPECT_EQ(p1.board, "boarda");
  // A probe without serial or board: a serial of its own, no board.
  EXPECT_EQ(config.probes[1].serial, "VSIM00000000000000PROBE2");
  EXPECT_EQ(config.probes[1].J, 22);
  EXPECT_TRUE(config.probes[1].board.empty());

  ASSERT_EQ(config.boards.size(), 1u);
  const sim::BoardConfig &board = config.boards[0];
  const sim::BoardOptions &b = board.options;
  EXPECT_EQ(b.name, "BoardA");
  EXPECT_EQ(b.revision, 0x1001);
  EXPECT_EQ(b.idLocation, 0xE0042000u);
  EXPECT_EQ(b.core, "M4");
  EXPECT_EQ(b.flashKb, 512u);
  EXPECT_DOUBLE_EQ(b.voltage, 2.5);
  EXPECT_EQ(b.coreClockHz, 16'000'000u);
  EXPECT_EQ(b.maxSwdKhz, 950u);
  EXPECT_EQ(b.maxJtagKhz, 256u);
  EXPECT_FALSE(b.jtag);
  EXPECT_EQ(b.preset, "blank");
  EXPECT_EQ(b.firmwareCommand, 7u);
  EXPECT_TRUE(b.externalReset);
  EXPECT_EQ(b.stateFolder, "/etc/sim/state/BoardA");
  EXPECT_EQ(b.externalMemories, (1u << HW_XMEM_NOR) | (1u << HW_XMEM_SDRAM));
  EXPECT_EQ(b.startOptions, (std::map<std::string, std::uint32_t>{{"rdp", 1}, {"raw.optcr", 0x0FFF55EC}}));

  ASSERT_EQ(config.faults.size(), 2u);
  const sim::FaultRule &f = config.faults[0];
  EXPECT_EQ(f.match.command, (std::vector<std::uint8_t>{0xF2, 0x07}));
  EXPECT_TRUE(f.match.hasAddress);
  EXPECT_EQ(f.match.addressHigh, 0x080FFFFFu);
  EXPECT_EQ(f.match.nth, 3u);
  EXPECT_EQ(f.action, sim::FaultAction::kStatus);
  EXPECT_EQ(f.parameter, 0x11);
  EXPECT_EQ(f.count, 0u);
  EXPECT_EQ(config.faults[1].action, sim::FaultAction::kUsbError);
  EXPECT_EQ(config.faults[1].count, 1u);

  EXPECT_TRUE(config.hasProduction);
  EXPECT_EQ(config.production.at("remove_when"), "id_polls:2");
}

TEST(SimConfig, ProtectedPresetsAreTheDemoUnderTheirOptionsWhichTheBoardsOwnKeysOverride) {
  struct Case {
    const char *keys;
    std::map<std::string, std::uint32_t> options;
  };
  const Case cases[] = {
      {"preset=rdp1\n", {{"rdp", 1}}},
      {"preset=RDP2\n", {{"rdp", 2}}},
      {"preset=wrp\n", {{"wrp", 0x3}}},
      {"preset=rdp2\noption.rdp=1\n", {{"rdp", 1}}},
      {"option.rdp=0\npreset=rdp1\n", {{"rdp", 0}}},
      {"preset=demo\noption.wrp=0x10\n", {{"wrp", 0x10}}},
  };
  for (const Case &c : cases) {
    sim::SimConfig config;
    std::string error;
    ASSERT_TRUE(sim::ParseSimConfig(std::string("[Board1]\n") + c.keys, "t.ini", "/", config, error)) << error;
    EXPECT_EQ(config.boards[0].options.preset, "demo") << c.keys;
    EXPECT_EQ(config.boards[0].options.startOptions, c.options) << c.keys;
  }
}

TEST(SimConfig, FactoryWordOverridesFitTheWordTheyReplace) {
  const sim::DeviceModel *model = sim::FindDeviceModel(0x413);
  ASSERT_NE(model, nullptr);
  // The limits tried below hold for a word of 2 bytes, so the test stops here if the model
  // describes another width.
  ASSERT_EQ(model->flashSizeWidth, 2u);
  char line[80];
  // The key is built from the model's own address, so the test follows the model and not a copied
  // number.
  std::snprintf(line, sizeof line, "sysword.0x%08X=0x0400\n", model->flashSizeAddress);
  sim::SimConfig config;
  std::string error;
  ASSERT_TRUE(Parse(std::string("[Board1]\nsysword.0x1FFF7BF0=0xFFFF7FFF\n") + line, config, error)) << error;
  // This word takes a full 32-bit value, while the flash size word has room for 16 bits; 0x0400
  // fits there.
  EXPECT_EQ(config.boards[0].options.factoryWords.at(0x1FFF7BF0), 0xFFFF7FFFu);
  EXPECT_EQ(config.boards[0].options.factoryWords.at(model->flashSizeAddress), 0x400u);

  // 0x10000 is one more than 0xFFFF, the largest value that 2 bytes can hold.
  std::snprintf(line, sizeof line, "sysword.0x%08X=0x10000\n", model->flashSizeAddress);
  EXPECT_FALSE(Parse(std::string("[Board1]\n") + line, config, error));
  EXPECT_THAT(error, HasSubstr("t.ini:2: the factory word at"));
  EXPECT_THAT(error, HasSubstr("has 2 bytes; 0x10000 does not fit in [Board1]"));
  EXPECT_FALSE(Parse("[Board1]\nflash_kb=1\nsysword.0x1FFF0002=1\n", config, error));
  EXPECT_THAT(error, HasSubstr("t.ini:3: the factory word at 0x1FFF0002 is not aligned to its 4 bytes"));
  // Two spellings of one address are a duplicate: 536805376 is 0x1FFF0000 in decimal. Keys are
  // therefore compared by the address they mean, not by their text.
  EXPECT_FALSE(Parse("[Board1]\nsysword.0x1FFF0000=1\nSYSWORD.536805376=2\n", config, error));
  EXPECT_THAT(error, HasSubstr("t.ini:3: key 'sysword.536805376' appears twice in [Board1] (first on line 2)"));
}

struct BadCase {
  // A string_view carries its own length, which the case with a NUL byte needs: as a C string it
  // would end in the middle of the key.
  std::string_view text;
  const char *message;  // with the file and line
};

class SimConfigErrors : public ::testing::TestWithParam<BadCase> {};

TEST_P(SimConfigErrors, NameTheFileAndTheLine) {
  sim::SimConfig config;
  std::string error;
  EXPECT_FALSE(Parse(std::string(GetParam().text), config, error));
  EXPECT_THAT(error, HasSubstr(GetParam().message));
}

INSTANTIATE_TEST_SUITE_P(
    Table, SimConfigErrors,
    ::testing::Values(
        BadCase{"[Board1]\ndevice=0x413\nvoltge=3.3\n", "t.ini:3: unknown key 'voltge' in [Board1]"},
        BadCase{"[Board1]\n\n[Boards]\n[Probes1]\n[Other]\n", "t.ini:5: unknown section [Other]"},
        BadCase{"[Board]\n", "t.ini:1: unknown section [Board]"},
        BadCase{"device=0x413\n", "t.ini:1: key 'device' outside a section"},
        BadCase{"[Board1\n", "t.ini:1: section header without ']'"},
        BadCase{"[Board1] x\n", "t.ini:1: text after the section header"},
        BadCase{"[Board1]\njust words\n", "t.ini:2: expected [Section] or key=value"},
        BadCase{"[Board1]\nflash_kb=12k\n", "t.ini:2: bad value '12k' for flash_kb"},
        BadCase{"[Board1]\nflash_kb=0x10000\n", "t.ini:2: bad value '0x10000' for flash_kb"},
        BadCase{"[Board1]\nvoltage=3,3\n", "t.ini:2: bad value '3,3' for voltage"},
        BadCase{"[Board1]\nvoltage=inf\n", "t.ini:2: bad value 'inf' for voltage"},
        BadCase{"[Board1]\njtag=yes\n", "t.ini:2: bad value 'yes' for jtag (expected 0 or 1)"},
        BadCase{"[Board1]\ndevice=0x999\n", "t.ini:2: device 0x999 has no model in the simulator in [Board1]"},
        BadCase{"[Board1]\ndevice=0x413\ndual_core=1\n", "t.ini:3: dual_core=1 applies only to device 0x450"},
        BadCase{"[Board1]\ncore=M5\n", "t.ini:2: bad value 'M5' for core"},
        BadCase{"[Board1]\nid_location=0x1234\n", "t.ini:2: bad value '0x1234' for id_location"},
        BadCase{"[Board1]\npreset=rdp9\n", "t.ini:2: unknown preset 'rdp9'"},
        BadCase{"[Board1]\nexternal=NOR, DRAM\n", "t.ini:2: unknown external memory 'DRAM'"},
        BadCase{"[Board1]\noption.rdp=3\n", "t.ini:2: bad value '3' for option.rdp"},
        BadCase{"[Board1]\nflash_kb=1\nflash_kb=2\n",
                "t.ini:3: key 'flash_kb' appears twice in [Board1] (first on line 2)"},
        BadCase{"[Board1]\n[board1]\n", "t.ini:2: section [board1] appears twice"},
        BadCase{"[Probe1]\nboard=Board9\n", "t.ini:2: board 'Board9' does not exist in [Probe1]"},
        BadCase{"[Probe1]\nserial=0123456789012345678901234567890123456\n",
                "t.ini:2: serial '0123456789012345678901234567890123456' is longer than 36 characters"},
        BadCase{"[Probe1]\nfirmware=V2J40\n", "t.ini:2: bad value 'V2J40' for firmware"},
        BadCase{"[Probe1]\nfirmware=V0J40S7\n", "t.ini:2: bad value 'V0J40S7' for firmware"},
        BadCase{"[Probe1]\nproduct_id=0x10000\n", "t.ini:2: bad value '0x10000' for product_id"},
        BadCase{"[Probe1]\nserial=A\n[Probe2]\nserial=A\n", "t.ini:4: serial A is already the serial of [Probe1]"},
        BadCase{"[Board1]\n[Probe1]\nboard=Board1\n[Probe2]\nboard=board1\n",
                "t.ini:5: board1 is already wired to Probe1 in [Probe2]"},
        BadCase{"[Simulator]\ntiming=slow\n", "t.ini:2: bad value 'slow' for timing"},
        BadCase{"[Simulator]\ntiming.warp_ms=1\n", "t.ini:2: unknown timed operation 'warp'"},
        BadCase{"[Simulator]\ncontrol_fifo=x\n", "t.ini:2: unknown key 'control_fifo' in [Simulator]"},
        BadCase{"[Fault1]\nmatch=cmd:F2 07\n", "t.ini:1: [Fault1] has no action"},
        BadCase{"[Fault1]\naction=status:0x11\ncount=-1\n", "t.ini:3: bad fault count '-1'"},
        BadCase{"[Fault1]\naction=explode\n", "t.ini:2: unknown fault action 'explode'"},
        BadCase{"[Fault1]\nmatch=addr:0x20000000\naction=open_fail\n",
                "t.ini:3: the fault action open_fail applies to"},
        BadCase{"[Production]\nprobe=Probe7\n", "t.ini:2: probe 'Probe7' does not exist in [Production]"},
        BadCase{"[Production]\nboards=BoardX, BoardY\n", "t.ini:2: board 'BoardY' does not exist in [Production]"},
        BadCase{std::string_view("[Board1]\nfoo\0bar=1\n", 19), "t.ini:2: not text (a NUL byte)"}));

TEST(SimConfig, ExternalNamesTheMemoriesAndDefaultsToAllFive) {
  for (const auto &[line, memories] : {std::pair<const char *, std::uint32_t>{"", 0x1F}, {"external=\n", 0},
                                       {"external=none\n", 0}, {"external= sflash ,Eeprom\n", 0x18}}) {
    sim::SimConfig config;
    std::string error;
    ASSERT_TRUE(Parse(std::string("[Board1]\n") + line, config, error)) << error;
    EXPECT_EQ(config.boards.at(0).options.externalMemories, memories) << line;
  }
}

TEST(SimConfig, ReportsEveryProblemNotJustTheFirst) {
  sim::SimConfig config;
  std::string error;
  // An unknown key and a bad value in different sections must both be reported, so the parser has
  // to go on after the first and collect its messages in one text.
  EXPECT_FALSE(Parse("[Board1]\nvoltge=1\n[Probe1]\nbusy=2\n", config, error));
  EXPECT_THAT(error, HasSubstr("t.ini:2:"));
  EXPECT_THAT(error, HasSubstr("t.ini:4:"));
}

TEST(SimConfig, TildeMeansTheHomeFolder) {
  const EnvOverride home("HOME", "/home/u");
  sim::SimConfig config;
  std::string error;
  // Both forms are covered, a tilde followed by a path and a tilde alone. Neither may be joined to
  // the base folder as if it were a relative path.
  ASSERT_TRUE(Parse("[Simulator]\ntrace=~/sim.log\nstate_dir=~\n", config, error)) << error;
  EXPECT_EQ(config.simulator.trace, "/home/u/sim.log");
  EXPECT_EQ(config.simulator.stateDir, "/home/u");
}

// The lookup: VORTIN_SIM_CONFIG, then VortinSim.ini beside the library, then the embedded default;
// a file that is found but broken is an error, never the default.
class SimConfigLookup : public ::testing::Test {
 protected:
  // Two separate folders let a test tell a file chosen by the variable from one found beside the
  // library.
  TempFolder library;
  TempFolder elsewhere;
};

TEST_F(SimConfigLookup, EnvironmentVariableComesFirst) {
  // Both files exist and are valid, and they differ in the probe they name, so the result shows
  // which one was read.
  WriteText(elsewhere / "mine.ini", "[Probe7]\n");
  WriteText(library / "VortinSim.ini", "[Probe8]\n");
  const EnvOverride named(sim::kSimConfigVariable, (elsewhere / "mine.ini").c_str());
  sim::SimConfig config;
  std::string error;
  ASSERT_TRUE(sim::LoadSimConfig(library.Path(), config, error)) << error;
  ASSERT_EQ(config.probes.size(), 1u);
  EXPECT_EQ(config.probes[0].name, "Probe7");
  EXPECT_EQ(config.source, (elsewhere / "mine.ini").string());
}

TEST_F(SimConfigLookup, FileBesideTheLibraryComesNext) {
  WriteText(library / "VortinSim.ini", "[Probe8]\n");
  // The variable is removed so that a setting in the shell that runs the tests cannot redirect the
  // lookup.
  const EnvOverride named(sim::kSimConfigVariable, nullptr);
  sim::SimConfig config;
  std::string error;
  ASSERT_TRUE(sim::LoadSimConfig(library.Path(), config, error)) << error;
  ASSERT_EQ(config.probes.size(), 1u);
  EXPECT_EQ(config.probes[0].name, "Probe8");
}

TEST_F(SimConfigLookup, EmbeddedDefaultWhenThereIsNoFile) {
  // An empty value counts as not set. The library folder holds no file either, which leaves the
  // built-in text.
  const EnvOverride named(sim::kSimConfigVariable, "");
  sim::SimConfig config;
  std::string error;
  ASSERT_TRUE(sim::LoadSimConfig(library.Path(), config, error)) << error;
  EXPECT_EQ(config.source, sim::kEmbeddedConfigName);
  EXPECT_EQ(config.probes.size(), 1u);
}

TEST_F(SimConfigLookup, BrokenOrMissingFilesAreErrorsNotTheDefault) {
  // This file stays in place for all three blocks below. Each block has its own scope so that its
  // change to the variable is undone before the next one starts.
  WriteText(library / "VortinSim.ini", "[Board1]\nvoltge=3.3\n");
  {
    const EnvOverride named(sim::kSimConfigVariable, nullptr);
    sim::SimConfig config;
    std::string error;
    EXPECT_FALSE(sim::LoadSimConfig(library.Path(), config, error));
    EXPECT_THAT(error, HasSubstr((library / "VortinSim.ini").string() + ":2: unknown key 'voltge' in [Board1]"));
  }
  {
    // A file that was asked for by name must not be passed over in silence. The error names the
    // variable, which tells the user where the wrong path came from.
    const EnvOverride named(sim::kSimConfigVariable, (elsewhere / "missing.ini").c_str());
    sim::SimConfig config;
    std::string error;
    EXPECT_FALSE(sim::LoadSimConfig(library.Path(), config, error));
    EXPECT_THAT(error, HasSubstr("missing.ini (named by VORTIN_SIM_CONFIG): cannot be read"));
  }
  {
    // A folder does exist, so it gets a message of its own instead of being treated like an absent
    // file.
    const EnvOverride named(sim::kSimConfigVariable, elsewhere.Path().c_str());
    sim::SimConfig config;
    std::string error;
    EXPECT_FALSE(sim::LoadSimConfig(library.Path(), config, error));
    EXPECT_THAT(error, HasSubstr("is a folder"));
  }
}

TEST_F(SimConfigLookup, RelativePathsAreTakenFromTheFilesFolder) {
  // The paths are resolved against the folder of the file that was read. The library's folder,
  // which is also passed in, plays no part in them.
  WriteText(elsewhere / "mine.ini", "[Simulator]\nstate_dir=state\ntrace=logs/sim.log\n");
  const EnvOverride named(sim::kSimConfigVariable, (elsewhere / "mine.ini").c_str());
  sim::SimConfig config;
  std::string error;
  ASSERT_TRUE(sim::LoadSimConfig(library.Path(), config, error)) << error;
  EXPECT_EQ(config.simulator.stateDir, elsewhere / "state");
  EXPECT_EQ(config.simulator.trace, elsewhere / "logs/sim.log");
}

// The tools' own reading of control_socket must find the folder that the simulator itself uses.
TEST_F(SimConfigLookup, ToolsFindTheControlFolderTheSimulatorUses) {
  const EnvOverride home("HOME", "/home/u");
  struct Case {
    const char *text;  // nullptr: no file at all, the embedded default
    bool beside;       // VortinSim.ini beside the library rather than named by VORTIN_SIM_CONFIG
  };
  const Case cases[] = {
      {"[Simulator]\ncontrol_socket=ctl   ; a comment\n", false},
      {"[simulator] ; the settings\n CONTROL_SOCKET = /run/sims/a;b\n[Probe1]\n", true},
      {"[Simulator]\ncontrol_socket=Off\n", false},
      {"[Simulator]\ncontrol_socket=~/sockets\n", false},
      {"[Simulator]\ncontrol_socket=\n", true},
      {"[Probe1]\nserial=SIMPROBE01\n", false},
      {nullptr, false},
  };
  for (const Case &c : cases) {
    const std::string label = c.text ? c.text : "(embedded default)";
    std::filesystem::remove(library / "VortinSim.ini");
    const std::filesystem::path file = c.beside ? library / "VortinSim.ini" : elsewhere / "mine.ini";
    if (c.text) WriteText(file, c.text);
    const EnvOverride named(sim::kSimConfigVariable, c.text && !c.beside ? file.c_str() : nullptr);

    sim::SimConfig config;
    std::string error;
    ASSERT_TRUE(sim::LoadSimConfig(library.Path(), config, error)) << label << error;
    sim::ConfiguredControl control;
    ASSERT_TRUE(sim::FindConfiguredControl(library.Path(), control, error)) << label << error;
    EXPECT_EQ(control.source, config.source) << label;
    EXPECT_EQ(control.on, config.simulator.controlSocket) << label;
    if (config.simulator.controlSocket) {
      const std::filesystem::path expected =
          config.simulator.controlFolder.empty() ? sim::DefaultControlFolder() : config.simulator.controlFolder;
      EXPECT_EQ(control.folder, expected) << label;
    }
  }

  const EnvOverride named(sim::kSimConfigVariable, (elsewhere / "missing.ini").c_str());
  sim::ConfiguredControl control;
  std::string error;
  EXPECT_FALSE(sim::FindConfiguredControl(library.Path(), control, error));
  EXPECT_THAT(error, HasSubstr("missing.ini (named by VORTIN_SIM_CONFIG): cannot be read"));
}

TEST(SimConfig, ErrorsGoToStandardErrorAndToTheLogTheFileNames) {
  TempFolder dir;
  const std::string text = "[Simulator]\ntrace=" + (dir / "sim.log").string() + "\n[Board1]\nvoltge=1\n";
  sim::SimConfig partial;
  std::string error;
  // A failed parse still fills in what it could read. The report below relies on that, since the
  // path of the log comes from the same broken text.
  ASSERT_FALSE(sim::ParseSimConfig(text, "bad.ini", "/", partial, error));
  // The log is one object for the whole process. Closing it first keeps the report out of a file
  // that an earlier test may have left open.
  sim::SimLog::Global().Close();
  ::testing::internal::CaptureStderr();
  sim::ReportSimConfigError(partial, error);
  const std::string printed = ::testing::internal::GetCapturedStderr();
  // The log is closed again before its file is read, and so that it does not stay open on a path
  // inside the temporary folder.
  sim::SimLog::Global().Close();
  EXPECT_THAT(printed, HasSubstr("bad.ini:4: unknown key 'voltge' in [Board1]"));
  EXPECT_THAT(ReadFile(dir / "sim.log"), HasSubstr("bad.ini:4: unknown key 'voltge' in [Board1]"));
}

}  // namespace
