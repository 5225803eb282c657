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
#include "tests/support/temp_folder.h"

extern char **environ;

namespace {

using ::testing::HasSubstr;
using ::testing::MatchesRegex;

struct ToolRun {
  int exitCode = -1;
  std::string out, err;
};

// The tool sits in the build tree's bin/, two levels above this test executable.
std::filesystem::path ToolPath() {
  return std::filesystem::canonical("/proc/self/exe").parent_path().parent_path().parent_path() / "bin" / "vortin-sim";
}

// Starts a program with its standard output and error sent to the given descriptors; a negative
// one leaves that stream inherited. Returns the process id, which the caller must wait for, or -1
// when the start fails.
pid_t Spawn(const std::vector<std::string> &args, int outFd, int errFd) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The duplicate made on descriptor 1 or 2 does not carry the close-on-exec flag, so it stays
  // open in the child while the original pipe ends close.
  if (outFd >= 0) posix_spawn_file_actions_adddup2(&actions, outFd, 1);
  if (errFd >= 0) posix_spawn_file_actions_adddup2(&actions, errFd, 2);
  std::vector<char *> argv;
  // The pointers refer to the strings in args, which outlive the spawn call.
  for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int r = posix_spawn(&pid, args[0].c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return r == 0 ? pid : -1;
}

// Runs the tool with these arguments, giving up after a generous time.
ToolRun RunTool(std::vector<std::string> args) {
  ToolRun run;
  const std::filesystem::path tool = ToolPath();
  if (!std::filesystem::exists(tool)) {
    ADD_FAILURE() << "vortin-sim is not built at " << tool;
    return run;
  }
  args.insert(args.begin(), tool.string());
  int out[2], err[2];
  // Close-on-exec keeps the child from holding stray pipe ends, which would delay the end of file.
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe";
    return run;
  }
  const pid_t pid = Spawn(args, out[1], err[1]);
  // The parent must drop its write ends, or the reads below would never see the end of the output.
  close(out[1]);
  close(err[1]);
  EXPECT_GT(pid, 0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // Both pipes are drained together, since a child blocked on a full error pipe would never finish
  // its output.
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  int open = 2;
  while (open > 0 && std::chrono::steady_clock::now() < deadline) {
    // The one-second wait lets the loop look at the deadline again even when the tool prints
    // nothing.
    if (poll(fds, 2, 1000) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !fds[i].revents) continue;
      char buffer[4096];
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      // End of file and a read error both finish this stream. The descriptor becomes -1, which
      // poll ignores from then on.
      if (n <= 0) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      } else {
        (i == 0 ? run.out : run.err).append(buffer, static_cast<std::size_t>(n));
      }
    }
  }
  for (pollfd &f : fds)
    if (f.fd >= 0) close(f.fd);
  // Killing the tool first keeps the wait below from blocking on a process that hangs.
  if (open > 0) {
    ADD_FAILURE() << "vortin-sim did not finish";
    kill(pid, SIGKILL);
  }
  int status = 0;
  // A tool ended by a signal, or never started, leaves the exit code at -1, which no test expects.
  if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  return run;
}

// Runs a control server inside the test process and records every request it gets, so that tests
// can check both what the tool prints and what it sent.
class VortinSimTool : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(server.Start(
        {.folder = folder}, [this](const std::string &request) { return Handle(request); }, error))
        << error;
  }
  std::string Handle(const std::string &request) {
    // The server may call the handler on another thread than the test's, so the list is shared
    // under the mutex.
    std::lock_guard lock(mutex);
    requests.push_back(request);
    if (request == "status") return "Probe1 plugged\nBoard1 running";
    // The error prefix is what marks a refusal: the tool then exits with 1 and prints the rest on
    // standard error.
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
  // Declared last and so destroyed first, while the folder, mutex and list that its handler uses
  // still exist.
  sim::ControlServer server;
};

TEST_F(VortinSimTool, PrintsTheReplyAndExitsByItsKind) {
  const ToolRun ok = RunTool({"--dir", folder.string(), "status"});
  EXPECT_EQ(ok.exitCode, 0) << ok.err;
  EXPECT_EQ(ok.out, "Probe1 plugged\nBoard1 running\n");

  // The separate arguments must arrive as one request, joined by single spaces.
  const ToolRun refused = RunTool({"--dir", folder.string(), "fault.add", "cmd:F2", "07", "=>", "usb_error"});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_EQ(refused.err, "vortin-sim: unknown command 'fault.add cmd:F2 07 => usb_error'\n");
  EXPECT_EQ(Requests().back(), "fault.add cmd:F2 07 => usb_error");

  // The server lives in this process, so its simulator is found under the test's own process id.
  const ToolRun byPid = RunTool({"--pid", std::to_string(getpid()), "--dir", folder.string(), "status"});
  EXPECT_EQ(byPid.exitCode, 0) << byPid.err;
}

TEST_F(VortinSimTool, ListsTheRunningSimulatorsAndNeedsAChoiceAmongSeveral) {
  const ToolRun list = RunTool({"--dir", folder.string(), "--list"});
  EXPECT_EQ(list.exitCode, 0) << list.err;
  EXPECT_THAT(list.out, HasSubstr(std::to_string(getpid()) + " "));

  // A second simulator: a live process with a listening socket in the folder.
  const pid_t other = Spawn({"/bin/sleep", "60"}, -1, -1);
  ASSERT_GT(other, 0);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The socket's path is derived from the process id, so this makes the sleeping process look like
  // a simulator. Nothing ever answers on it; the tool only has to find it.
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", sim::ControlSocketPath(folder, other).c_str());
  ASSERT_EQ(bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
  ASSERT_EQ(listen(fd, 1), 0);

  const ToolRun several = RunTool({"--dir", folder.string(), "status"});
  // Exit code 2 means that no single simulator could be picked, as against 1 for a refused command
  // or bad usage.
  EXPECT_EQ(several.exitCode, 2);
  EXPECT_THAT(several.err, HasSubstr("several simulator processes are running; choose one with --pid"));
  EXPECT_THAT(several.err, HasSubstr(std::to_string(other)));
  // Naming the process settles the choice, although the second socket is still listening.
  const ToolRun chosen = RunTool({"--pid", std::to_string(getpid()), "--dir", folder.string(), "status"});
  EXPECT_EQ(chosen.exitCode, 0) << chosen.err;

  close(fd);
  kill(other, SIGKILL);
  // Collects the killed process so that it does not stay behind as a zombie.
  waitpid(other, nullptr, 0);
}

TEST_F(VortinSimTool, NoSimulatorIsExitTwoWithAClearMessage) {
  // The control folder remains after the stop, so this run tests an empty choice and the next one
  // a folder that does not exist.
  server.Stop();
  const ToolRun none = RunTool({"--dir", folder.string(), "status"});
  EXPECT_EQ(none.exitCode, 2);
  EXPECT_EQ(none.err, "vortin-sim: no simulator process is running\n");

  const ToolRun noFolder = RunTool({"--dir", (root / "nowhere").string(), "status"});
  EXPECT_EQ(noFolder.exitCode, 2);
  EXPECT_THAT(noFolder.err, HasSubstr("there is no control folder"));

  // Process 1 exists but has no control socket here, so being alive is not enough.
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
  // No command at all is bad usage, like an unknown option.
  EXPECT_EQ(RunTool({}).exitCode, 1);
  // The exit code is 1 although the folder does not exist, so the text is checked before any
  // simulator is looked for.
  const ToolRun twoLines = RunTool({"--dir", "/nowhere", "status\nstatus"});
  EXPECT_EQ(twoLines.exitCode, 1);
  EXPECT_THAT(twoLines.err, HasSubstr("a command is one line of text"));
}

}  // namespace
