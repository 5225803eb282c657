// The loader engine against the simulated probe and boards with the built loaders: every runner on
// one device of each flash controller group, the two breakpoint returns, the broken loaders, time
// limits and Cancel, the watchdogs during a long call, and the external loader choice.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <numeric>
#include <regex>
#include <thread>

#include "common/hw_flash.h"
#include "common/status_code.h"
#include "loader/loader_description.h"
#include "session/app_context.h"
#include "tests/sim/driver/sim_link.h"
#include "tests/support/scripted_user_interface.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_pattern.h"

namespace {

namespace fs = std::filesystem;
using simtest::CallSimulator;
using simtest::DriverFolder;
using ::testing::Contains;
using ::testing::HasSubstr;

const fs::path kBroken = DRAVIL_BROKEN_LOADER_DIR;
const fs::path kExternal = fs::path(DRAVIL_BIN_DIR) / "ExternalLoader";

std::vector<std::uint8_t> Pattern(std::size_t size, std::uint32_t seed) { return TestPattern(size, seed); }

// The start value sets the type of the sum, so it is kept in 32 unsigned bits and wraps there. The
// bytes 0xFF and 0x02 give 257 and not 1.
std::uint32_t ByteSum(const std::vector<std::uint8_t> &bytes) {
  return std::accumulate(bytes.begin(), bytes.end(), std::uint32_t{0});
}

// One run of the program on one simulated board, connected.
struct EngineRun {
  explicit EngineRun(const std::string &boardKeys)
      : file("[Simulator]\nstrict=1\n[Board1]\n" + boardKeys +
             "\n[Probe1]\nserial=SIMPROBE01\nfirmware=V2J40S7\nboard=Board1\n") {
    // The result is kept and not asserted, because the fatal checks of the test library cannot be
    // used in a constructor. Each test therefore has to check it before touching the target.
    connected = context.Connection().Connect();
  }
  LoaderEngine &Engine() { return context.Loader(); }
  VortinDBG &Target() { return context.Target(); }
  fs::path FlashLoader() { return Target().LoaderFile(); }
  // Reads through the target and not through the engine, so what a loader wrote or erased is
  // checked by a second path. After a failed read the test is marked as failed and the returned
  // bytes mean nothing.
  std::vector<std::uint8_t> ReadDirect(std::uint32_t address, std::uint32_t length) {
    std::vector<std::uint8_t> bytes(length);
    EXPECT_EQ(Target().ReadMemoryWithProgress(address, length, bytes.data(), nullptr, nullptr, false, false),
              status::kOk);
    return bytes;
  }
  // Takes the same way as a user's choice, through the settings and a restore. The result of the
  // restore is ignored on purpose: a selection with two loaders at one address is refused there
  // but still listed, and one test needs exactly that.
  void Select(const std::vector<std::string> &loaders) {
    ASSERT_TRUE(context.Ini().WriteSection("ExternalLoader", external_loader::SelectionLines(loaders)));
    context.ExternalLoaders().RestoreExternalLoaders(context.Ini(), ui);
  }
  // The count is cut out of the simulator's status text, so "resets 3" gives 3. When the text has
  // no such part the expectation fails and 0 is returned, so the conversion never sees an empty
  // match.
  std::uint64_t Resets() {
    const std::string status = CallSimulator(DriverFolder(), "VortinSim_Query", "board Board1");
    std::smatch m;
    EXPECT_TRUE(std::regex_search(status, m, std::regex("resets (\\d+)"))) << status;
    return m.empty() ? 0 : std::stoull(m[1]);
  }
  int CoreState() {
    int state = -1;
    EXPECT_EQ(Target().ReadCoreState(&state), status::kOk);
    return state;
  }
  // The error lines the engine wrote, with whether each came with a box.
  std::vector<std::pair<std::string, bool>> Errors() const {
    std::vector<std::pair<std::string, bool>> out;
    for (const auto &l : ui.Lines()) {
      if (l.kind == log_kind::kError) out.push_back({l.text, l.popup});
    }
    return out;
  }

  // The order of these members matters. The simulator's configuration is written first, and the
  // context comes after the interface, the settings folder and the log it is given. On the way out
  // the context is destroyed before them.
  simtest::SimConfigFile file;
  TempFolder settings;
  ScriptedUserInterface ui;
  cErrLog log;
  AppContext context{ui, AppPaths{DriverFolder(), settings.Path()}, log};
  bool connected = false;
};

struct GroupCase {
  const char *name;
  const char *board;
  std::uint32_t device;
};

// Without this the test library would print the raw bytes of the parameter.
void PrintTo(const GroupCase &c, std::ostream *out) { *out << c.name; }

class EveryGroup : public ::testing::TestWithParam<GroupCase> {};

TEST_P(EveryGroup, RunnersEraseWriteReadSumAndVerifyThroughTheFlashLoader) {
  EngineRun run(GetParam().board);
  ASSERT_TRUE(run.connected);
  LoaderEngine &engine = run.Engine();
  const fs::path loader = run.FlashLoader();
  const std::uint32_t base = run.Target().Device().flash_base;

  // The mass erase comes first for two reasons: the demo boards already hold data, and it loads
  // the loader, without which the context below has no buffer or storage figures.
  ASSERT_EQ(engine.RunMassErase(base, true, loader), status::kOk);
  ASSERT_TRUE(engine.State().loaded);
  EXPECT_EQ(run.Target().Device().device_id, GetParam().device);
  const LoaderContext &context = engine.Context();
  EXPECT_EQ(context.bufferSize % 512, 0u);
  EXPECT_GE(context.bufferSize, 512u);
  // With a stack top of 0x24001634, 0x450 rounds down to 0x24001620 and puts the buffer at
  // 0x24001660. The same top on another device would give 0x24001654.
  EXPECT_EQ(context.bufferAddress,
            GetParam().device == 0x450 ? (context.stackTop & ~31u) + 64 : context.stackTop + 32);
  // The value of an erased byte is taken from the loader's own description, so the check does not
  // assume 0xFF on each device.
  const std::uint8_t erased = context.storage.erase_value;

  // Three and a bit buffers, so that chunks meet inside and the last one is short.
  const std::vector<std::uint8_t> bytes = Pattern(context.bufferSize * 3 + 100, GetParam().device);
  const auto length = static_cast<std::uint32_t>(bytes.size());
  ASSERT_EQ(engine.WriteThroughLoader(base, length, bytes.data(), true, true, loader), status::kOk);
  std::vector<std::uint8_t> back(length);
  ASSERT_EQ(engine.ReadThroughLoader(base, length, back.data(), false, true, loader, false), status::kOk);
  EXPECT_EQ(back, bytes);
  std::uint32_t sum = 0;
  ASSERT_EQ(engine.RunCheckSum(base, length, &sum, true, loader), status::kOk);
  EXPECT_EQ(sum, ByteSum(bytes));

  // Verify over a buffer's worth: equal, then one byte off.
  std::vector<std::uint8_t> expected(bytes.begin(), bytes.begin() + 512);
  // The buffer is shared with the write, read and checksum calls, so the bytes to compare can be
  // put there only after those are done and right before the verify.
  ASSERT_EQ(run.Target().WriteMemoryWithProgress(context.bufferAddress, 512, expected.data(), nullptr, nullptr, false,
                                                 false),
            status::kOk);
  // Neither variable starts at the value a lazy runner would leave behind. The 1 has to be
  // overwritten with 0, and the 7 has to be added to, which shows that the sum goes in as a start
  // value and comes out increased.
  std::uint32_t difference = 1, accumulated = 7;
  ASSERT_EQ(engine.RunVerify({base, context.bufferAddress, 512 / 4, 0}, &difference, &accumulated), status::kOk);
  EXPECT_EQ(difference, 0u);
  EXPECT_EQ(accumulated, 7 + ByteSum(expected));

  // First and last address are the same, so one sector is erased. The check of the last 16 bytes
  // relies on the data being longer than that sector; on a device where the sector covered all of
  // it, those bytes would be gone too.
  ASSERT_EQ(engine.RunSectorErase(base, base, true, loader), status::kOk);
  EXPECT_EQ(run.ReadDirect(base, 16), std::vector<std::uint8_t>(16, erased));
  const std::uint32_t last = base + length - 16;
  EXPECT_EQ(run.ReadDirect(last, 16), std::vector<std::uint8_t>(bytes.end() - 16, bytes.end()));
  EXPECT_THAT(run.ui.Calls(), Contains("panel.update 100 Writing to flash memory..."));
  EXPECT_TRUE(run.Errors().empty());
  EXPECT_EQ(run.CoreState(), kCoreHalted);
}

// The name of each case becomes the end of the test's name, so it must be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Devices, EveryGroup,
                         ::testing::Values(GroupCase{"HalfWord", "device=0x410\npreset=blank", 0x410},
                                           GroupCase{"Optcr", "device=0x413\npreset=demo", 0x413},
                                           GroupCase{"Optr", "device=0x415\npreset=demo", 0x415},
                                           GroupCase{"Pecr", "device=0x417\npreset=demo", 0x417},
                                           GroupCase{"Orvik", "device=0x450\npreset=demo", 0x450},
                                           GroupCase{"DualCore", "device=0x495\npreset=demo", 0x495}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(LoaderEngineSim, BankErasesClearTheirBankOnly) {
  EngineRun run("device=0x419\npreset=blank\nsysword.0x1FFF7BF0=0xFFFFFFFF");
  ASSERT_TRUE(run.connected);
  LoaderEngine &engine = run.Engine();
  const fs::path loader = fs::path(DRAVIL_BIN_DIR) / "FlashLoader" / "0x419.qxldr";
  constexpr std::uint32_t kBank1 = 0x08000000, kBank2 = 0x08100000;
  const std::vector<std::uint8_t> mark = Pattern(16, 3);
  for (std::uint32_t at : {kBank1, kBank2}) {
    ASSERT_EQ(engine.WriteThroughLoader(at, 16, mark.data(), false, true, loader), status::kOk);
  }
  // Both banks carry the mark at this point, so this erase is the one that can show damage to the
  // other bank. When bank 1 is erased afterwards, bank 2 is already empty.
  ASSERT_EQ(engine.RunEraseBank(2, kBank2, true, loader), status::kOk);
  EXPECT_EQ(run.ReadDirect(kBank2, 16), std::vector<std::uint8_t>(16, 0xFF));
  EXPECT_EQ(run.ReadDirect(kBank1, 16), mark);
  ASSERT_EQ(engine.RunEraseBank(1, kBank1, true, loader), status::kOk);
  EXPECT_EQ(run.ReadDirect(kBank1, 16), std::vector<std::uint8_t>(16, 0xFF));
  EXPECT_TRUE(run.Errors().empty());
}

TEST(LoaderEngineSim, OptionBytesGoThroughWriteOb) {
  EngineRun run("device=0x417\npreset=blank");
  ASSERT_TRUE(run.connected);
  LoaderEngine &engine = run.Engine();
  // The option words of one bank, each a half-word and its complement written by the loader.
  std::vector<std::uint8_t> options(HW_PECR_OPTION_LOW_END - HW_PECR_OPTION_BASE, 0);
  options[0] = 0xAA;  // read protection level 0
  options[4] = 0x71;  // user options
  ASSERT_EQ(engine.WriteOptionBytesThroughLoader(HW_PECR_OPTION_BASE, static_cast<std::uint32_t>(options.size()),
                                                 options.data(), true, true, run.FlashLoader()),
            status::kOk);
  // The caller supplies only the low half-word and the loader fills in the complement above it.
  // 0x00AA has the complement 0xFF55, which lies in memory as AA 00 55 FF; the user word 0x0071
  // gives 71 00 8E FF in the same way.
  EXPECT_EQ(run.ReadDirect(HW_PECR_OPTION_RDP, 4), (std::vector<std::uint8_t>{0xAA, 0x00, 0x55, 0xFF}));
  EXPECT_EQ(run.ReadDirect(HW_PECR_OPTION_USER, 4), (std::vector<std::uint8_t>{0x71, 0x00, 0x8E, 0xFF}));
  EXPECT_THAT(run.ui.Calls(), Contains("panel.update 100 Writing to flash memory..."));
}

TEST(LoaderEngineSim, TightRamGivesTheLoaderHalfTheStackAndStillWorks) {
  EngineRun run("device=0x413\npreset=blank");
  ASSERT_TRUE(run.connected);
  // An engine whose connection check leaves the device's figures alone (the program's check
  // identifies the device again).
  struct Connected : WindowHooks {
    bool ConnectionCheck() override { return true; }
    void EnableBankErase(bool) override {}
  } hooks;
  // A second engine on the same target, with its own hooks. The engine of the context would run
  // the real connection check, which would put the true RAM size back before the layout is
  // planned.
  LoaderEngine engine(run.Target(), run.ui, hooks, run.context.ExternalLoaders(), run.context.DisplayLock());
  LoaderFile file;
  StorageInfo info;
  ASSERT_EQ(file.Open(run.FlashLoader()), 0);
  ASSERT_EQ(file.ReadStorageInfo(info), 0);
  // RAM for the loader, half the stack, the engine's spare and one buffer block, as on the
  // smallest devices; the device's own figures come back with the identification.
  run.Target().MutableDevice().ram_size = static_cast<std::uint32_t>(CopiedSize(file)) + 1500;
  const std::vector<std::uint8_t> bytes = Pattern(1000, 8);
  ASSERT_EQ(engine.WriteThroughLoader(0x08000000, 1000, bytes.data(), false, true, run.FlashLoader()), status::kOk)
      << (run.Errors().empty() ? "" : run.Errors()[0].first);
  // The RAM has 1500 bytes beyond the copied loader. The full stack would need 1572 of them and
  // half the stack 1060, so the engine falls back to 512.
  EXPECT_EQ(engine.Context().stackSize, 512u);
  // Behind the stack and the gap, 1500 - 512 - 32 = 956 bytes remain, which is one whole block.
  // The 1000 bytes then go out as 512 and 488.
  EXPECT_EQ(engine.Context().bufferSize, 512u);  // two buffer-fulls for the 1000 bytes
  EXPECT_EQ(run.ReadDirect(0x08000000, 1000), bytes);
}

TEST(LoaderEngineSim, WithoutItsOwnBreakPointTheLoaderReturnsToRamStart) {
  EngineRun run("device=0x413\npreset=demo");
  ASSERT_TRUE(run.connected);
  LoaderEngine &engine = run.Engine();
  ASSERT_EQ(engine.PrepareLoader(0, true, run.FlashLoader()), 0);
  EXPECT_EQ(engine.Context().Address(LoaderFunction::kBreakPoint), 0x20000001u);
  // The two bytes are the Thumb instruction BKPT 0, 0xBE00 with its low byte first. The function
  // address above is one higher because bit 0 of a Thumb code address selects the instruction set
  // and is not part of the location.
  EXPECT_EQ(run.ReadDirect(0x20000000, 2), (std::vector<std::uint8_t>{0x00, 0xBE}));
  EXPECT_EQ(engine.RunInit(1), status::kOk);
  std::uint32_t pc = 0;
  ASSERT_EQ(run.Target().Probe().ReadCoreRegister(kRegPc, &pc, 0), status::kOk);
  // The core has stopped on the breakpoint itself, which shows that the function came back through
  // the return address and did not halt somewhere on its way.
  EXPECT_EQ(pc, 0x20000000u);
  EXPECT_FALSE(engine.State().initPending);
}

TEST(LoaderEngineSim, ALoaderWithItsOwnBreakPointLeavesRamStartAlone) {
  EngineRun run("device=0x413\npreset=demo");
  ASSERT_TRUE(run.connected);
  run.Select({(kExternal / "SimBoard_SerialNOR.qxldr").string()});
  // The mark sits where the engine would otherwise place its breakpoint, so finding it unchanged
  // after the load shows that the loader's own one is used and the start of RAM stays free.
  const std::vector<std::uint8_t> mark = {0x5A, 0xA5, 0x3C, 0xC3};
  ASSERT_EQ(run.Target().WriteMemoryWithProgress(0x20000000, 4, mark.data(), nullptr, nullptr, false, false),
            status::kOk);
  LoaderEngine &engine = run.Engine();
  // With the flag false and no file given, the engine picks the loader from the selection by this
  // address.
  ASSERT_EQ(engine.PrepareLoader(0x90000000, false, {}), 0);
  const std::uint64_t own = engine.Context().Address(LoaderFunction::kBreakPoint);
  EXPECT_NE(own, 0x20000001u);
  EXPECT_EQ(run.ReadDirect(0x20000000, 4), mark);
  EXPECT_EQ(engine.RunInit(1), status::kOk);
  std::uint32_t pc = 0;
  ASSERT_EQ(run.Target().Probe().ReadCoreRegister(kRegPc, &pc, 0), status::kOk);
  EXPECT_EQ(pc, own & ~1u);

  // Its memory through it, and a write the loader's Write puts there.
  const std::vector<std::uint8_t> bytes = Pattern(engine.Context().bufferSize + 10, 9);
  const auto length = static_cast<std::uint32_t>(bytes.size());
  ASSERT_EQ(engine.RunSectorErase(0x90000000, 0x90000000, false, {}), status::kOk);
  ASSERT_EQ(engine.WriteThroughLoader(0x90000000, length, bytes.data(), false, false, {}), status::kOk);
  std::vector<std::uint8_t> back(length);
  ASSERT_EQ(engine.ReadThroughLoaderLocked(0x90000000, length, back.data(), false, {}), status::kOk);
  EXPECT_EQ(back, bytes);
}

TEST(LoaderEngineSim, TheExternalLoaderIsChosenByAddressAndTwoForOneAddressAreRefused) {
  EngineRun run("device=0x413\npreset=demo");
  ASSERT_TRUE(run.connected);
  LoaderEngine &engine = run.Engine();
  run.Select({(kExternal / "SimBoard_NOR.qxldr").string(), (kExternal / "SimBoard_SerialFlash.qxldr").string()});
  // The NOR memory has 16 Mbytes from 0x60000000, so 0x60FFFFFF is its last byte and 0x61000000
  // the first one outside. The two checks pin the upper end of the range to the byte.
  EXPECT_EQ(engine.FindExternalLoaderForAddress(0x60FFFFFF).path, kExternal / "SimBoard_NOR.qxldr");
  EXPECT_EQ(engine.FindExternalLoaderForAddress(0x61000000).error, loader_error::kNoLoader);
  EXPECT_EQ(engine.FindExternalLoaderForAddress(0x00001000).path, kExternal / "SimBoard_SerialFlash.qxldr");

  std::uint8_t byte = 0;
  EXPECT_EQ(engine.ReadThroughLoader(0x70000000, 1, &byte, false, false, {}, false), status::kLoaderFailed);
  // Both loaders serve 0x90000000. The restore refuses them but keeps them listed, so the engine
  // has to detect the clash again when an operation asks for that address.
  run.Select({(kExternal / "SimBoard_SerialNOR.qxldr").string(), (kBroken / "external" / "SecondSerialNOR.qxldr").string()});
  EXPECT_EQ(run.context.ExternalLoaders().Size(), 2u);
  EXPECT_EQ(engine.ReadThroughLoader(0x90000000, 1, &byte, false, false, {}, false), status::kLoaderFailed);
  const auto errors = run.Errors();
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0], std::make_pair(std::string("No elf loader found for this operation."), true));
  EXPECT_EQ(errors[1].first, LoaderErrorMessage(loader_error::kSeveralLoaders));
  EXPECT_TRUE(errors[1].second);
}

TEST(LoaderEngineSim, ALoaderLeftInRamByAnotherOperationDoesNotAnswerForAnotherMemory) {
  EngineRun run("device=0x413\npreset=demo");
  ASSERT_TRUE(run.connected);
  LoaderEngine &engine = run.Engine();
  const fs::path serialNor = kExternal / "SimBoard_SerialNOR.qxldr";
  run.Select({serialNor.string()});
  const std::vector<std::uint8_t> bytes = Pattern(300, 4);
  ASSERT_EQ(engine.RunSectorErase(0x90000000, 0x90000000, false, {}), status::kOk);
  ASSERT_EQ(engine.WriteThroughLoader(0x90000000, 300, bytes.data(), false, false, {}), status::kOk);
  // A flash operation loads the device's own loader and leaves it loaded.
  ASSERT_EQ(engine.RunMassErase(0x08000000, true, run.FlashLoader()), status::kOk);
  // This is the trap the test sets: the state says a loader is loaded, but it is the one for the
  // device's flash. The read that follows must not go by that flag alone.
  ASSERT_TRUE(engine.State().loaded);
  std::vector<std::uint8_t> back(300);
  ASSERT_EQ(engine.ReadThroughLoaderLocked(0x90000000, 300, back.data(), false, {}), status::kOk);
  EXPECT_EQ(back, bytes);
  // The file in the context shows that the matching loader was put back, in addition to the data
  // being right.
  EXPECT_EQ(engine.Context().file, serialNor);
}

TEST(LoaderEngineSim, ReadingNothingStillLoadsTheLoaderAndShowsBothEnds) {
  EngineRun run("device=0x413\npreset=demo");
  ASSERT_TRUE(run.connected);
  LoaderEngine &engine = run.Engine();
  // With a length of 0 the null buffer is never written to. There is no chunk that could report
  // progress, so both the 0 and the 100 have to be shown outside the loop over the chunks.
  EXPECT_EQ(engine.ReadThroughLoader(0x08000000, 0, nullptr, true, true, run.FlashLoader(), false), status::kOk);
  EXPECT_TRUE(engine.State().loaded);
  std::vector<std::string> panel;
  for (const std::string &call : run.ui.Calls()) {
    // Looking backwards from position 0 can match only at the very start, so this keeps the calls
    // that begin with the prefix.
    if (call.rfind("panel.", 0) == 0) panel.push_back(call);
  }
  EXPECT_EQ(panel, (std::vector<std::string>{"panel.show Reading from flash memory...",
                                              "panel.update 0 Reading from flash memory...",
                                              "panel.update 100 Reading from flash memory..."}));
  // The program dialog's bar instead of the panel.
  EXPECT_EQ(engine.ReadThroughLoader(0x08000000, 0, nullptr, true, true, run.FlashLoader(), true), status::kOk);
  EXPECT_THAT(run.ui.Calls(), Contains("program.progress 100"));
}

TEST(LoaderEngineSim, BrokenLoadersAreRefusedWithTheirMessages) {
  EngineRun run("device=0x413\npreset=demo");
  ASSERT_TRUE(run.connected);
  LoaderEngine &engine = run.Engine();
  struct Case {
    const char *file;
    int error;
  };
  for (const Case c : {Case{"too_big.qxldr", loader_error::kTooBig}, Case{"no_init.qxldr", loader_error::kFunctionMissing},
                       Case{"no_write.qxldr", loader_error::kFunctionMissing},
                       Case{"no_storage_info.qxldr", loader_error::kNoStorageInfo},
                       Case{"relocatable.qxldr", loader_error::kNotExecutable},
                       Case{"missing.qxldr", loader_error::kFileNotAccessible}}) {
    SCOPED_TRACE(c.file);
    // One engine goes through all the cases, so each refusal also has to leave it in a state from
    // which the next file can be tried.
    EXPECT_EQ(engine.PrepareLoader(0x08000000, true, kBroken / c.file), c.error);
    EXPECT_FALSE(engine.State().loaded);
  }
  // A runner reports the error with its box.
  EXPECT_EQ(engine.RunMassErase(0x08000000, true, kBroken / "too_big.qxldr"), status::kLoaderFailed);
  // There is a single line after six refused preparations and one runner. Preparing a loader only
  // returns the error number; reporting it is the runner's part, which also turns it into the
  // general failure status.
  EXPECT_EQ(run.Errors(), (std::vector<std::pair<std::string, bool>>{{"The elf loader is bigger than the RAM size.", true}}));
}

TEST(LoaderEngineSim, AFailingFunctionIsReportedWithoutABoxAndOneThatHangsIsStoppedAtItsLimit) {
  EngineRun run("device=0x413\npreset=demo");
  ASSERT_TRUE(run.connected);
  LoaderEngine &engine = run.Engine();
  const fs::path misbehaving = kBroken / "misbehaving.qxldr";
  const std::vector<std::uint8_t> bytes = Pattern(512, 1);
  EXPECT_EQ(engine.WriteThroughLoader(0x08000000, 512, bytes.data(), false, true, misbehaving), status::kLoaderFailed);
  EXPECT_EQ(run.Errors(), (std::vector<std::pair<std::string, bool>>{{"The elf loader Program function fails.", false}}));

  // The limit counts in seconds. It is set low so that the hanging erase ends soon, and the time
  // checks below leave a second under it and two over it.
  engine.State().limits.sectorErase = 2;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(engine.RunSectorErase(0x08000000, 0x08000000, true, misbehaving), status::kLoaderTimeout);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_GE(seconds, 1.0);
  EXPECT_LT(seconds, 4.0);
  // The loader never returned by itself, so the engine has to halt the core; otherwise the hung
  // code would keep running in the target's RAM.
  EXPECT_EQ(run.CoreState(), kCoreHalted);
  EXPECT_EQ(run.Errors().size(), 1u);  // a time-out says nothing of its own
}

TEST(LoaderEngineSim, CancelEndsAWaitEarly) {
  EngineRun run("device=0x413\npreset=demo");
  ASSERT_TRUE(run.connected);
  LoaderEngine &engine = run.Engine();
  const fs::path misbehaving = kBroken / "misbehaving.qxldr";
  // Loading beforehand keeps that time out of the measurement and lets the cancel, which comes
  // after 300 ms, fall into the wait for the function.
  ASSERT_EQ(engine.PrepareLoader(0x08000000, true, misbehaving), 0);
  // The thread is declared after the engine it refers to and joins when it is destroyed, so it
  // cannot outlive the objects it uses, even when a check leaves the test early.
  std::jthread cancel([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    engine.State().cancel = true;
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(engine.RunSectorErase(0x08000000, 0x08000000, true, misbehaving), status::kLoaderTimeout);
  // Cancel gives the same status as a time-out, so only the elapsed time can tell the two apart.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(run.CoreState(), kCoreHalted);
}

TEST(LoaderEngineSim, ARunningWatchdogDoesNotResetTheBoardDuringALongCall) {
  EngineRun run("device=0x413\npreset=demo");
  ASSERT_TRUE(run.connected);
  LoaderEngine &engine = run.Engine();
  const fs::path misbehaving = kBroken / "misbehaving.qxldr";
  // The loader is in place before the watchdog starts, so what is tested is the refreshing during
  // the call and not the time needed for loading.
  ASSERT_EQ(engine.PrepareLoader(0x08000000, true, misbehaving), 0);
  // The fastest independent watchdog: about half a second to run out.
  VortinDBG &target = run.Target();
  const auto startWatchdog = [&] {
    target.WriteTargetWord(0x40003000, 0x5555);
    target.WriteTargetWord(0x40003004, 0);
    target.WriteTargetWord(0x40003008, 0xFFF);
    target.WriteTargetWord(0x40003000, 0xCCCC);
  };
  startWatchdog();
  const std::uint64_t resets = run.Resets();
  // Three seconds are several times the half second after which this watchdog runs out, so a
  // single refresh at the start of the call would not be enough.
  engine.State().limits.sectorErase = 3;
  EXPECT_EQ(engine.RunSectorErase(0x08000000, 0x08000000, true, misbehaving), status::kLoaderTimeout);
  EXPECT_EQ(run.Resets(), resets);

  // Without the engine's refreshes the same watchdog does reset it.
  target.Probe().RunCore(0, 0);
  startWatchdog();
  // The second half proves that the watchdog was really running; without it, an equal reset count
  // could mean that it never started. The deadline makes a missing reset fail the test instead of
  // letting it hang.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (run.Resets() == resets && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_GT(run.Resets(), resets);
}

}  // namespace
