// A running program asked to stop by a signal ends through its normal shut-down: it exits, and
// the settings and the log panel's text are saved.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_folder.h"

extern char **environ;

namespace {

// Starts dravil offscreen with home as its home folder; its process id, or -1.
pid_t StartProgram(const std::filesystem::path &home) {
  std::vector<std::string> env = {"HOME=" + home.string(), "QT_QPA_PLATFORM=offscreen",
                                  "VORTIN_SIM_CONFIG=" + std::string(DRAVIL_SCREENSHOT_SIM_CONFIG)};
  for (char **e = environ; *e; ++e) {
    const std::string v = *e;
    if (v.rfind("ASAN_", 0) == 0 || v.rfind("UBSAN_", 0) == 0 || v.rfind("TSAN_", 0) == 0 ||
        v.rfind("LD_LIBRARY_PATH=", 0) == 0) {
      env.push_back(v);
    }
  }
  std::vector<char *> envp;
  for (std::string &e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string program = std::string(DRAVIL_BIN_DIR) + "/dravil";
  char *argv[] = {program.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv, envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Its exit status once it has ended within the time given; -1 otherwise.
int WaitFor(pid_t pid, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return -1;
}

class QuitSignals : public ::testing::TestWithParam<int> {};

TEST_P(QuitSignals, EndTheProgramAsClosingItsWindowDoes) {
  TempFolder home;
  const std::filesystem::path folder = home.Path() / "Quarvex" / "Dravil";
  const pid_t pid = StartProgram(home.Path());
  ASSERT_GT(pid, 0);
  // The window made its settings folder at start; a little later it is up.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!std::filesystem::exists(folder) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  ASSERT_EQ(kill(pid, GetParam()), 0);
  EXPECT_EQ(WaitFor(pid, std::chrono::seconds(30)), 0);
  EXPECT_TRUE(std::filesystem::exists(folder / "Settings.ini"));
  EXPECT_TRUE(std::filesystem::exists(folder / "Log.txt"));
}

INSTANTIATE_TEST_SUITE_P(Signals, QuitSignals, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const auto &info) {
                           return std::string(info.param == SIGTERM  ? "Terminate"
                                              : info.param == SIGINT ? "Interrupt"
                                                                     : "Hangup");
                         });

}  // namespace
