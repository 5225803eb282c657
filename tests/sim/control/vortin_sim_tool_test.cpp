// vortin-sim run as a process against a control server in this test.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <mutex>

#include "sim/control/control_server.h"
#include "sim/control/control_socket_folder.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_folder.h"

// Starts the built command-line tool as a child process and checks its exit code and both output
// streams. The fixture runs the control server inside the test process, so the simulator the tool
// finds has this process's own id. While a test waits for the tool, the server passes the request
// line to Handle, which records it and picks the reply. The tests expect 0 for a good reply, 1 for
// a refused command or bad usage, and 2 when no single simulator can be picked.
extern char **environ;

namespace {

using ::testing::HasSubstr;
using ::testing::MatchesRegex;

using ToolRun = ProgramRun;

// The tool sits in the build tree's bin/, two levels above this test executable.
std::filesystem::path ToolPath() {
  // The first parent_path drops the file name, the other two climb: /b/tests/sim/x gives
  // /b/bin/vortin-sim, whatever the working directory.
  return std::filesystem::canonical("/proc/self/exe").parent_path().parent_path().parent_path() / "bin" / "vortin-sim";
}

// A process that runs by itself, for a second "simulator".
pid_t Spawn(const std::vector<std::string> &args) {
  std::vector<char *> argv;
  // The pointers borrow from args, which outlives the call; posix_spawn wants a non-const,
  // null-terminated array.
  for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  // posix_spawn returns an error number, not -1, and does no PATH search, so args[0] must be a
  // path.
  return posix_spawn(&pid, args[0].c_str(), nullptr, nullptr, argv.data(), environ) == 0 ? pid : -1;
}

// Runs the tool with these arguments, giving up after a generous time.
ToolRun RunTool(std::vector<std::string> args) {
  const std::filesystem::path tool = ToolPath();
  if (!std::filesystem::exists(tool)) {
    ADD_FAILURE() << "vortin-sim is not built at " << tool;
    return {};
  }
  args.insert(args.begin(), tool.string());
  const ToolRun run = RunProgramCaptured(args);
  if (run.exitCode < 0) ADD_FAILURE() << "vortin-sim did not finish";
  return run;
}

class VortinSimTool : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(server.Start(
        {.folder = folder}, [this](const std::string &request) { return Handle(request); }, error))
        << error;
  }
  std::string Handle(const std::string &request) {
    // Requests arrive while the test thread is blocked in RunTool, so the list is shared between
    // threads.
    std::lock_guard lock(mutex);
    requests.push_back(request);
    if (request == "status") return "Probe1 plugged\nBoard1 running";
    // The tool turns the "error: " prefix into exit code 1 and prints the rest on stderr after its
    // own name.
    return "error: unknown command '" + request + "'";
  }
  std::vector<std::string> Requests() {
    std::lock_guard lock(mutex);
    return requests;
  }

  TempFolder root;
  std::filesystem::path folder = root / "control";
  std::mutex mutex;
  std::vector<std::string> requests;
  // Declared last, so it is destroyed before the mutex and list its handler uses, and before the
  // temporary folder.
  sim::ControlServer server;
};

TEST_F(VortinSimTool, PrintsTheReplyAndExitsByItsKind) {
  const ToolRun ok = RunTool({"--dir", folder.string(), "status"});
  EXPECT_EQ(ok.exitCode, 0) << ok.err;
  EXPECT_EQ(ok.out, "Probe1 plugged\nBoard1 running\n");

  // The five words after the folder must reach the server as one line, joined by single spaces.
  const ToolRun refused = RunTool({"--dir", folder.string(), "fault.add", "cmd:F2", "07", "=>", "usb_error"});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_EQ(refused.err, "vortin-sim: unknown command 'fault.add cmd:F2 07 => usb_error'\n");
  EXPECT_EQ(Requests().back(), "fault.add cmd:F2 07 => usb_error");

  const ToolRun byPid = RunTool({"--pid", std::to_string(getpid()), "--dir", folder.string(), "status"});
  EXPECT_EQ(byPid.exitCode, 0) << byPid.err;
}

TEST_F(VortinSimTool, ListsTheRunningSimulatorsAndNeedsAChoiceAmongSeveral) {
  const ToolRun list = RunTool({"--dir", folder.string(), "--list"});
  EXPECT_EQ(list.exitCode, 0) << list.err;
  // The trailing space keeps an id such as 123 from matching the start of 1234.
  EXPECT_THAT(list.out, HasSubstr(std::to_string(getpid()) + " "));

  // A second simulator: a live process with a listening socket in the folder.
  const pid_t other = Spawn({"/bin/sleep", "60"});
  // The sleeping process only lends a live id; the socket bound below under that id makes it count
  // as a simulator.
  ASSERT_GT(other, 0);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", sim::ControlSocketPath(folder, other).c_str());
  ASSERT_EQ(bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
  ASSERT_EQ(listen(fd, 1), 0);

  const ToolRun several = RunTool({"--dir", folder.string(), "status"});
  EXPECT_EQ(several.exitCode, 2);
  EXPECT_THAT(several.err, HasSubstr("several simulator processes are running; choose one with --pid"));
  EXPECT_THAT(several.err, HasSubstr(std::to_string(other)));
  const ToolRun chosen = RunTool({"--pid", std::to_string(getpid()), "--dir", folder.string(), "status"});
  EXPECT_EQ(chosen.exitCode, 0) << chosen.err;

  close(fd);
  kill(other, SIGKILL);
  // Reaps the killed child so that no zombie stays behind.
  waitpid(other, nullptr, 0);
}

TEST_F(VortinSimTool, NoSimulatorIsExitTwoWithAClearMessage) {
  // Here the folder was set up but nobody serves it, which gives a different message from a
  // missing folder.
  server.Stop();
  const ToolRun none = RunTool({"--dir", folder.string(), "status"});
  EXPECT_EQ(none.exitCode, 2);
  EXPECT_EQ(none.err, "vortin-sim: no simulator process is running\n");

  const ToolRun noFolder = RunTool({"--dir", (root / "nowhere").string(), "status"});
  EXPECT_EQ(noFolder.exitCode, 2);
  EXPECT_THAT(noFolder.err, HasSubstr("there is no control folder"));

  const ToolRun wrongPid = RunTool({"--dir", folder.string(), "--pid", "1", "status"});
  EXPECT_EQ(wrongPid.exitCode, 2);
  EXPECT_EQ(wrongPid.err, "vortin-sim: no simulator in process 1\n");
}

TEST_F(VortinSimTool, VersionHelpAndBadOptions) {
  const ToolRun version = RunTool({"--version"});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_THAT(version.out, MatchesRegex("vortin-sim [0-9]+\\.[0-9]+\\.[0-9]+\n"));

  const ToolRun help = RunTool({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_THAT(help.out, HasSubstr("usage: vortin-sim"));
  EXPECT_THAT(help.out, HasSubstr("fault.add <match> => <action> [count]"));

  const ToolRun bad = RunTool({"--frobnicate"});
  EXPECT_EQ(bad.exitCode, 1);
  EXPECT_THAT(bad.err, HasSubstr("unknown option --frobnicate"));
  EXPECT_EQ(RunTool({}).exitCode, 1);
  // Exit code 1 instead of 2 shows that the line break is refused before the folder is looked up.
  const ToolRun twoLines = RunTool({"--dir", "/nowhere", "status\nstatus"});
  EXPECT_EQ(twoLines.exitCode, 1);
  EXPECT_THAT(twoLines.err, HasSubstr("a command is one line of text"));
}

}  // namespace
