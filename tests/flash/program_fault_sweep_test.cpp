// A USB failure or a lost board at each of a spread of the probe commands that programming and
// verifying 64 Kbytes issues: the run ends within its bound, never says it succeeded over wrong
// data, never says a board that was gone verified, says why when it fails, and once the fault is
// gone and the board connected again, the same file programs and verifies.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iostream>
#include <span>
#include <sstream>

#include "tests/flash/flash_run.h"
#include "tests/support/run_program.h"
#include "tests/support/test_pattern.h"

namespace {

constexpr std::uint32_t kStart = 0x08000000;
constexpr std::uint32_t kSize = 64 * 1024;
constexpr char kBoard[] = "device=0x413\npreset=blank";
// Far above what a case takes; only a wait that does not end reaches it.
constexpr auto kBound = std::chrono::seconds(60);

// Where the faults go. The probe commands of a clean run were listed with the simulator's
// "counters" and "last_commands" (nth:1 is the run's first command; fast timing profile, idle
// machine: 615 commands with verification while programming, 740 after; 707 seen under load):
//     1-24   core prepared for the loader: reset with vector catch, identification
//       25   supply voltage
//    26-49   core prepared again, then 50-69 the option bytes read
//    70-96   RAM settled, reset before the loader
//   97-102   loader copied to RAM, then 103-134 Init
//  135-~210  sector erase of sectors 0-3, with status polls and watchdog refreshes
//  ~210-~375 the 64 Kbytes copied to the loader's buffer, then Init again
//  ~410-577  Write, with its polls
//  578-615   Verify (while programming), or 578-740 the 64 Kbytes read back (after)
// The polls follow the host's clock: from the erase on, the numbers move by a poll (11 commands)
// or several from run to run, either way on a loaded machine, so an index names a point in the
// run, not one command. The plain indexes take each early phase's first command, others inside
// the phases, and stay some polls short of the shortest run seen. The run's end, which moves most,
// is named by the kind of command instead: nth counts only the commands the match takes.
struct Point {
  std::uint32_t nth;
  const char *match;  // narrows what nth counts; empty: every command
  const char *name;
};
constexpr Point kShared[] = {{1, "", ""},   {3, "", ""},   {12, "", ""},  {21, "", ""},  {25, "", ""},  {35, "", ""},
                             {52, "", ""},  {68, "", ""},  {71, "", ""},  {80, "", ""},  {99, "", ""},  {102, "", ""},
                             {105, "", ""}, {124, "", ""}, {136, "", ""}, {160, "", ""}, {213, "", ""}, {300, "", ""},
                             {378, "", ""}, {390, "", ""}, {413, "", ""}, {500, "", ""},
                             // The breakpoint every loader call returns to, planted before the loader.
                             {1, "cmd:F2 0D addr:0x20000000", "BreakpointWrite"}};
// Loader calls write R0 first, start the core with a DHCSR write and end reading R0: the fourth
// call is Write, the fifth Verify, whose R1 read is the run's last command.
constexpr Point kWhileOnly[] = {{520, "", ""},
                                {540, "", ""},
                                {4, "cmd:F2 33 00", "WriteResult"},
                                {5, "cmd:F2 34 00", "VerifyArguments"},
                                {5, "cmd:F2 35 F0 ED 00 E0 01 00 5F A0", "VerifyStart"},
                                {5, "cmd:F2 33 00", "VerifyResult"},
                                {1, "cmd:F2 33 01", "VerifyLastResult"}};
// Read back: the reads holding the image's first, middle and last bytes.
constexpr Point kAfterOnly[] = {{560, "", ""},
                                {600, "", ""},
                                {640, "", ""},
                                {4, "cmd:F2 33 00", "WriteResult"},
                                {1, "cmd:F2 07 addr:0x08000000", "FirstReadBack"},
                                {1, "cmd:F2 07 addr:0x08008000", "MiddleReadBack"},
                                {1, "cmd:F2 07 addr:0x0800FFFC", "LastReadBack"}};

constexpr std::uint32_t HighestPlainIndex(std::span<const Point> points) {
  std::uint32_t highest = 0;
  for (const Point &p : points) {
    if (*p.match == 0) highest = std::max(highest, p.nth);
  }
  return highest;
}

// A one-shot USB error is a transfer lost once, the link usable again at the next command; a lost
// board stays lost until the fault is cleared, as an unplugged or unpowered target does.
enum class Action { kUsbError, kNoTarget };

struct SweepCase {
  Action action;
  bool during;  // verification while programming, else after it
  Point point;
};

std::string NameOf(const SweepCase &c) {
  return std::string(c.action == Action::kUsbError ? "UsbError" : "NoTarget") + (c.during ? "_While_" : "_After_") +
         (*c.point.match ? std::string(c.point.name) : std::to_string(c.point.nth));
}

void PrintTo(const SweepCase &c, std::ostream *out) { *out << NameOf(c); }

std::vector<SweepCase> Cases() {
  std::vector<SweepCase> cases;
  for (const Action action : {Action::kUsbError, Action::kNoTarget}) {
    for (const bool during : {true, false}) {
      for (const Point &p : kShared) cases.push_back({action, during, p});
      for (const Point &p : during ? std::span<const Point>(kWhileOnly) : std::span<const Point>(kAfterOnly)) {
        cases.push_back({action, during, p});
      }
    }
  }
  return cases;
}

// The commands every probe has executed so far, from the simulator's counters.
std::uint64_t CommandsSoFar(FlashRun &run) {
  std::istringstream lines(run.Query("counters"));
  std::string line;
  std::getline(lines, line);  // "OK"
  std::uint64_t total = 0;
  while (std::getline(lines, line)) {
    const std::size_t blank = line.rfind(' ');
    if (blank != std::string::npos) total += std::stoull(line.substr(blank + 1));
  }
  return total;
}

// How often the fault in force has fired, from the "faults" listing; 0 when none is listed.
std::uint64_t TimesFired(const std::string &faults) {
  const std::size_t at = faults.find(" fired ");
  return at == std::string::npos ? 0 : std::stoull(faults.substr(at + 7));
}

// Whether each of the last commands was one the probe answers itself, the status of the transfer
// before it, which a board lost after that transfer does not change.
bool ProbeAnsweredTheLast(FlashRun &run, std::uint64_t commands) {
  if (commands > 64) return false;  // more than the simulator keeps
  std::istringstream lines(run.Query("last_commands " + std::to_string(commands)));
  std::string line;
  std::getline(lines, line);  // "OK"
  while (std::getline(lines, line)) {
    if (line.find("last transfer status") == std::string::npos) return false;
  }
  return true;
}

struct SweepFixture : ::testing::Test {
  void SetUp() override {
    srecCat = FindOnPath("srec_cat");
    if (srecCat.empty()) GTEST_SKIP() << "srec_cat is not installed (Debian package srecord)";
  }
  // 64 Kbytes at the flash's start, no two neighbours alike, made into a HEX file by srec_cat.
  void Load(FlashRun &run) {
    const std::filesystem::path raw = files.Path() / "image.bin", hex = files.Path() / "image.hex";
    image = TestPattern(kSize, 64);
    std::ofstream(raw, std::ios::binary).write(reinterpret_cast<const char *>(image.data()), kSize);
    ASSERT_EQ(RunProgram({srecCat.string(), raw.string(), "-binary", "-offset", std::to_string(kStart), "-o",
                          hex.string(), "-intel"}),
              0);
    ASSERT_TRUE(run.context.LoadedFile().Open(hex));
    ASSERT_EQ(run.context.LoadedFile().ImageSize(), kSize);
  }
  static bool Program(FlashRun &run, bool during) {
    ProgramRequest request;
    request.verify = true;
    request.verifyWhileProgramming = during;
    return run.context.Programmer().ProgramFile(run.context.LoadedFile(), request);
  }
  // Whether the lines from index from on say the run succeeded.
  static bool Succeeded(const FlashRun &run, std::size_t from) {
    const auto lines = run.ui.Lines();
    for (std::size_t i = from; i < lines.size(); ++i) {
      if (lines[i].text == "Verification...OK" || lines[i].text.starts_with("Memory programmed in ")) return true;
    }
    return false;
  }
  static std::vector<std::string> Errors(const FlashRun &run, std::size_t from) {
    std::vector<std::string> out;
    const auto lines = run.ui.Lines();
    for (std::size_t i = from; i < lines.size(); ++i) {
      if (lines[i].kind == log_kind::kError) out.push_back(lines[i].text);
    }
    return out;
  }
  // The device's copy of the image, read once the board answers again.
  std::vector<std::uint8_t> Flash(FlashRun &run) {
    std::vector<std::uint8_t> bytes(kSize);
    EXPECT_EQ(run.Target().ReadMemoryWithProgress(kStart, kSize, bytes.data(), nullptr, nullptr, false, false),
              status::kOk);
    return bytes;
  }

  std::filesystem::path srecCat;
  TempFolder files;
  std::vector<std::uint8_t> image;
};

class FaultSweepCleanRun : public SweepFixture, public ::testing::WithParamInterface<bool> {};

// The sweep's indexes must lie inside the run, or its last cases would test a run without a fault.
TEST_P(FaultSweepCleanRun, ReachesPastTheLastIndex) {
  FlashRun run(kBoard);
  ASSERT_TRUE(run.connected);
  Load(run);
  const std::uint64_t before = CommandsSoFar(run);
  EXPECT_TRUE(Program(run, GetParam()));
  const std::uint64_t commands = CommandsSoFar(run) - before;
  std::cout << "clean run, verification " << (GetParam() ? "while" : "after") << " programming: " << commands
            << " commands\n";
  EXPECT_TRUE(run.Logged("Verification...OK"));
  EXPECT_EQ(Flash(run), image);
  EXPECT_GE(commands, HighestPlainIndex(GetParam() ? std::span<const Point>(kWhileOnly) : kAfterOnly));
}

INSTANTIATE_TEST_SUITE_P(Verification, FaultSweepCleanRun, ::testing::Values(true, false),
                         [](const auto &info) { return std::string(info.param ? "While" : "After"); });

class FaultSweep : public SweepFixture, public ::testing::WithParamInterface<SweepCase> {};

TEST_P(FaultSweep, EndsInTimeAndNeverClaimsWrongData) {
  const SweepCase c = GetParam();
  FlashRun run(kBoard);
  ASSERT_TRUE(run.connected);
  Load(run);
  const std::string rule = "fault.add nth:" + std::to_string(c.point.nth) + " " + c.point.match + " => " +
                           (c.action == Action::kUsbError ? "usb_error 1" : "no_target 0");
  ASSERT_EQ(run.Control(rule).rfind("OK", 0), 0u) << rule;

  const std::uint64_t before = CommandsSoFar(run);
  const auto started = std::chrono::steady_clock::now();
  const bool returned = Program(run, c.during);
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
  const std::uint64_t commands = CommandsSoFar(run) - before;
  const std::string faults = run.Control("faults");
  const std::uint64_t fired = TimesFired(faults);
  // A board lost only for the last commands, which the probe answers itself, was read to the end:
  // it may verify. Known when nth counted every command.
  const bool plain = *c.point.match == 0;
  const bool onlyStatusWhileGone = c.action == Action::kNoTarget && plain && commands >= c.point.nth &&
                                   ProbeAnsweredTheLast(run, commands - c.point.nth + 1);
  ASSERT_EQ(run.Control("fault.clear").rfind("OK", 0), 0u);

  const bool succeeded = Succeeded(run, 0);
  const bool verified = run.Logged("Verification...OK");
  const std::vector<std::string> errors = Errors(run, 0);
  EXPECT_LT(took, kBound);
  // The fault hit the run: a one-shot one has left the list, a lasting one has fired.
  EXPECT_TRUE(c.action == Action::kUsbError ? faults == "OK" : fired != 0) << faults;
  if (c.action == Action::kNoTarget && !onlyStatusWhileGone) {
    EXPECT_FALSE(verified) << "the board was gone before the run ended";
  }
  EXPECT_TRUE(succeeded || !errors.empty()) << "a run that does not succeed says why";

  std::vector<std::string> questions;
  for (const auto &box : run.ui.Boxes()) {
    if (box.question) questions.push_back(box.text);
  }

  // Whatever the run said, the board is connected again as the user would, for what follows.
  const bool reconnected = run.context.Connection().Connect();
  EXPECT_TRUE(reconnected);
  std::string data = "not read";
  bool reprogrammed = false;
  if (reconnected) {
    if (succeeded) {
      const bool same = Flash(run) == image;
      EXPECT_TRUE(same) << "success reported over wrong data";
      data = same ? "data checked" : "data WRONG";
    }
    const std::size_t again = run.ui.Lines().size();
    reprogrammed = Program(run, c.during) && Succeeded(run, again) && Errors(run, again).empty();
    EXPECT_TRUE(reprogrammed) << "the same file no longer programs once the fault is gone";
    EXPECT_EQ(Flash(run), image);
  }

  // One line for the table: the case, what the run returned and said, and how long it took.
  std::string said = succeeded ? "success, " + data : errors.empty() ? "no error line" : "";
  for (const std::string &e : errors) said += (said.empty() ? "" : " / ") + e;
  for (const std::string &q : questions) said += " / asked: " + q;
  std::replace(said.begin(), said.end(), '\n', ' ');
  std::ostringstream summary;
  summary << "sweep " << NameOf(c) << " | " << commands << " commands | returned " << (returned ? "true" : "false")
          << " | " << said << " | " << took.count() << " ms | again " << (reprogrammed ? "ok" : "FAILED");
  std::cout << summary.str() << "\n";
  RecordProperty("outcome", summary.str());
}

INSTANTIATE_TEST_SUITE_P(ProgramAndVerify, FaultSweep, ::testing::ValuesIn(Cases()),
                         [](const auto &info) { return NameOf(info.param); });

}  // namespace
