/*
 * Runs a real ControlServer on a Unix domain socket in a temporary folder and talks to it through
 * ControlClient, or through raw sockets where the input must be joined, partial or oversized. The
 * fixture gives a test its own folder and a server not yet started, with Echo as the handler so
 * that a reply shows which request it answers. Besides the plain exchange, the tests pin the
 * access rules for folder and socket, the limits on size, time and connections, and the removal of
 * socket files. After a refusal, several of them ask again to show that the server still serves.
 */
#include "sim/control/control_server.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <stdexcept>

#include "sim/control/control_client.h"
#include "sim/control/control_socket_folder.h"
#include "tests/support/temp_folder.h"

namespace {

using ::testing::HasSubstr;

// The reply text decides the outcome: a leading "error: " becomes a failed reply without that
// prefix, so "fail" reaches the client as "no such thing". The exception must come back as a
// failed reply too, not end the server.
std::string Echo(const std::string &request) {
  if (request == "fail") return "error: no such thing";
  if (request == "throw") throw std::runtime_error("boom");
  return "echo: " + request;
}

unsigned ModeOf(const std::filesystem::path &path) {
  struct stat st {};
  // lstat looks at the path itself and not at the target of a link. The mask drops the file type,
  // which leaves a number that compares directly with 0700 or 0600.
  EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 0777;
}

// A raw connection, for clients that misbehave.
int RawConnect(const std::filesystem::path &path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // snprintf cuts a path that is too long for sun_path instead of writing past it, and always ends
  // it with a NUL.
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  EXPECT_EQ(connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
  return fd;
}

// Reads until the peer closes; false if that takes longer than the limit.
bool ClosedWithin(int fd, int ms, std::string *received = nullptr) {
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    // The limit applies to each wait, so data that arrives starts it anew.
    if (poll(&p, 1, ms) <= 0) return false;
    char buffer[4096];
    const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    // An error from recv counts as closed as well, because a server that drops a client with
    // unread input may reset the connection instead of ending it in order.
    if (n <= 0) return true;
    if (received) received->append(buffer, static_cast<std::size_t>(n));
  }
}

class ControlServerTest : public ::testing::Test {
 protected:
  bool Start(sim::ControlServerOptions options = {}) {
    // A test that only changes limits leaves the folder empty. It is filled in here, since the
    // server's own default lies under the user's runtime folder, outside the temporary one.
    if (options.folder.empty()) options.folder = folder;
    std::string error;
    const bool ok = server.Start(options, Echo, error);
    EXPECT_TRUE(ok) << error;
    return ok;
  }
  sim::ControlReply Ask(const std::string &request) {
    // Each call makes a connection of its own, so a good answer also shows that the server still
    // accepts clients after whatever the test did before.
    sim::ControlClient client;
    sim::ControlReply reply;
    std::string error;
    EXPECT_TRUE(client.Connect(server.SocketPath(), error)) << error;
    EXPECT_TRUE(client.Request(request, reply, error)) << error;
    return reply;
  }

  // Members are destroyed in reverse order, so the server goes before the temporary folder that
  // holds its socket. The control folder is only named here: the server creates it, or a test does
  // so first to choose its mode.
  TempFolder root;
  std::filesystem::path folder = root / "control";
  sim::ControlServer server;
};

TEST_F(ControlServerTest, AnswersRequestsAndTellsErrorsApart) {
  ASSERT_TRUE(Start());
  sim::ControlClient client;
  std::string error;
  ASSERT_TRUE(client.Connect(server.SocketPath(), error)) << error;
  sim::ControlReply reply;
  ASSERT_TRUE(client.Request("status", reply, error)) << error;
  EXPECT_TRUE(reply.ok);
  EXPECT_EQ(reply.text, "echo: status");
  // Several requests on one connection, one of them failing, one whose handler throws.
  ASSERT_TRUE(client.Request("fail", reply, error)) << error;
  // The request itself succeeded: its return value says that a reply came, and reply.ok says
  // whether the command worked. The connection must stay usable after this and after the exception
  // below.
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(reply.text, "no such thing");
  ASSERT_TRUE(client.Request("throw", reply, error)) << error;
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(reply.text, "internal error: boom");
  ASSERT_TRUE(client.Request("", reply, error)) << error;
  EXPECT_EQ(reply.text, "echo: ");
  // A line end closes a request on the wire, so text with one inside cannot travel as a single
  // request.
  EXPECT_FALSE(client.Request("two\nlines", reply, error));
}

TEST_F(ControlServerTest, RequestsSentTogetherAreEachAnswered) {
  ASSERT_TRUE(Start());
  const int fd = RawConnect(server.SocketPath());
  // The first request ends in CR LF, and the CR must not reach the handler, or its echo would be
  // one character longer.
  const std::string requests = "a\r\nb\nc\n";
  ASSERT_EQ(send(fd, requests.data(), requests.size(), 0), static_cast<ssize_t>(requests.size()));
  // Only the sending side is closed. The server learns that no more requests come, while its
  // replies can still be read until it closes too.
  shutdown(fd, SHUT_WR);
  std::string received;
  EXPECT_TRUE(ClosedWithin(fd, 10'000, &received));
  close(fd);
  // Nothing separates the replies, because the header gives the length: "echo: a" has 7
  // characters, and the next OK starts right after them.
  EXPECT_EQ(received, "OK 7\necho: aOK 7\necho: bOK 7\necho: c");
}

TEST_F(ControlServerTest, SocketLivesInAPrivateFolderNamedByTheProcess) {
  ASSERT_TRUE(Start());
  EXPECT_EQ(server.SocketPath(), folder / (std::to_string(getpid()) + ".sock"));
  EXPECT_EQ(ModeOf(folder), 0700u);
  EXPECT_EQ(ModeOf(server.SocketPath()), 0600u);
  server.Stop();
  EXPECT_FALSE(std::filesystem::exists(server.SocketPath()));
  // The path is built afresh here, so this check does not depend on what SocketPath returns once
  // the server has stopped.
  EXPECT_FALSE(std::filesystem::exists(folder / (std::to_string(getpid()) + ".sock")));
}

TEST_F(ControlServerTest, DestroyingTheServerRemovesItsSocket) {
  std::filesystem::path path;
  {
    sim::ControlServer local;
    std::string error;
    ASSERT_TRUE(local.Start({.folder = folder}, Echo, error)) << error;
    path = local.SocketPath();
    ASSERT_TRUE(std::filesystem::exists(path));
  }
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(ControlServerTest, DefaultFolderIsUnderTheRuntimeFolder) {
  const char *old = std::getenv("XDG_RUNTIME_DIR");
  // The old value is copied because the pointer from getenv may not survive setenv. The optional
  // keeps a variable that was not set apart from one set to an empty text.
  const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
  setenv("XDG_RUNTIME_DIR", root.Path().c_str(), 1);
  std::string error;
  // The result is kept and checked only after the variable is restored: a failing ASSERT returns
  // at once and would leave the changed environment to later tests.
  const bool ok = server.Start({}, Echo, error);
  if (saved) {
    setenv("XDG_RUNTIME_DIR", saved->c_str(), 1);
  } else {
    unsetenv("XDG_RUNTIME_DIR");
  }
  ASSERT_TRUE(ok) << error;
  EXPECT_EQ(server.SocketPath(), root / "vortin-sim" / (std::to_string(getpid()) + ".sock"));
}

TEST_F(ControlServerTest, RefusesFoldersOthersCanReachOrThatAreNotFolders) {
  std::string error;
  std::filesystem::create_directory(folder);
  // The mode of a new folder depends on the umask, so chmod sets it exactly.
  chmod(folder.c_str(), 0755);
  EXPECT_FALSE(server.Start({.folder = folder}, Echo, error));
  EXPECT_THAT(error, HasSubstr("is open to other users (mode 755); refused"));
  EXPECT_FALSE(std::filesystem::exists(folder / (std::to_string(getpid()) + ".sock")));

  std::filesystem::create_directory(root / "real");
  // The target has an acceptable mode, which leaves the link itself as the reason for the refusal
  // below.
  chmod((root / "real").c_str(), 0700);
  std::filesystem::create_directory_symlink(root / "real", root / "link");
  EXPECT_FALSE(server.Start({.folder = root / "link"}, Echo, error));
  EXPECT_THAT(error, HasSubstr("is not a folder"));

  // Two levels are absent here, and the server does not create parent folders on the way to the
  // last one.
  EXPECT_FALSE(server.Start({.folder = root / "missing" / "deeper"}, Echo, error));
  EXPECT_THAT(error, HasSubstr("cannot create the control folder"));

  if (geteuid() == 0) {  // only the superuser can give a folder away
    // The mode is put right first, so that ownership is the only rule left to break.
    chmod(folder.c_str(), 0700);
    ASSERT_EQ(chown(folder.c_str(), 4242, 4242), 0);
    EXPECT_FALSE(server.Start({.folder = folder}, Echo, error));
    EXPECT_THAT(error, HasSubstr("belongs to another user; refused"));
  }
}

TEST_F(ControlServerTest, OtherUsersAreRefusedEvenWhereTheyCanReachTheSocket) {
  if (geteuid() != 0) GTEST_SKIP() << "needs the superuser to act as another user";
  ASSERT_TRUE(Start());
  // Open the way, which the server's own folder rules never do, so that only the peer check is left.
  chmod(root.Path().c_str(), 0755);
  chmod(folder.c_str(), 0777);
  chmod(server.SocketPath().c_str(), 0666);
  // The text is built before the fork, because allocating memory in the child could wait for a
  // lock held by a thread that exists only in the parent.
  const std::string path = server.SocketPath().string();
  const pid_t child = fork();
  // The exit code tells the parent which step failed, with 0 for a refusal. The group is changed
  // before the user, since after setuid the child would no longer have the right to change it.
  if (child == 0) {
    // Only system calls here: the parent has threads.
    if (setgid(4242) != 0 || setuid(4242) != 0) _exit(10);
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    if (connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) _exit(11);
    // Without MSG_NOSIGNAL a connection already closed would kill the child by SIGPIPE, and the
    // parent would see no exit code.
    if (send(fd, "status\n", 7, MSG_NOSIGNAL) != 7) _exit(0);  // already closed: refused
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 10'000) <= 0) _exit(12);
    char buffer[16];
    _exit(recv(fd, buffer, sizeof buffer, 0) <= 0 ? 0 : 13);  // closed without a reply
  }
  ASSERT_GT(child, 0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // The refusal must concern that peer alone: the server's own user is still answered.
  EXPECT_EQ(Ask("status").text, "echo: status");
}

TEST_F(ControlServerTest, OneServerPerProcessAndFolder) {
  ASSERT_TRUE(Start());
  sim::ControlServer second;
  std::string error;
  // The socket is named by the process id alone, so a second server in this process would need the
  // same path. It has to fail without taking that path from the first, which the question below
  // confirms.
  EXPECT_FALSE(second.Start({.folder = folder}, Echo, error));
  EXPECT_THAT(error, HasSubstr("already serves"));
  EXPECT_EQ(Ask("still").text, "echo: still");
}

TEST_F(ControlServerTest, SocketsOfGoneProcessesAreRemoved) {
  // The sockets must lie there before the server starts, so the test makes the folder itself, with
  // the private mode the server insists on.
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  // A socket whose server is gone, under a process id that lives (our parent) and one that does not.
  const std::filesystem::path dead[] = {sim::ControlSocketPath(folder, getppid()),
                                        sim::ControlSocketPath(folder, 0x3FFFFFF0)};
  // Closing a bound socket does not remove its file, so this leaves what a killed server would
  // leave. The parent's entry shows that a living process id is not enough to keep a file; there
  // must be someone answering on it.
  for (const std::filesystem::path &path : dead) {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    ASSERT_EQ(bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
    close(fd);
  }
  // Clearing out dead sockets must not touch other files in the folder.
  std::ofstream(folder / "notes.txt") << "kept";
  ASSERT_TRUE(Start());
  for (const std::filesystem::path &path : dead) EXPECT_FALSE(std::filesystem::exists(path)) << path;
  EXPECT_TRUE(std::filesystem::exists(folder / "notes.txt"));
  const std::vector<sim::SimulatorSocket> live = sim::FindSimulators(folder);
  ASSERT_EQ(live.size(), 1u);
  EXPECT_EQ(live[0].pid, getpid());
}

TEST_F(ControlServerTest, OversizedRequestsAreRefused) {
  sim::ControlServerOptions options;
  options.maxRequestBytes = 64;
  ASSERT_TRUE(Start(options));
  // 65 characters are one above the limit of 64. The client gets a reason, not just a closed
  // connection.
  sim::ControlReply reply = Ask(std::string(65, 'x'));
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(reply.text, "request longer than 64 bytes; refused");

  // A flood without any line end is cut off too, and the server goes on serving.
  const int fd = RawConnect(server.SocketPath());
  const std::string flood(100'000, 'y');
  std::size_t sent = 0;
  // send may take only part of the flood, and it fails once the server has closed the connection.
  // That is an expected way out of the loop, not a test failure.
  while (sent < flood.size()) {
    const ssize_t n = send(fd, flood.data() + sent, flood.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
  std::string received;
  EXPECT_TRUE(ClosedWithin(fd, 10'000, &received));
  close(fd);
  EXPECT_THAT(received, HasSubstr("ERR"));
  EXPECT_EQ(Ask("ok").text, "echo: ok");
}

TEST_F(ControlServerTest, SilentClientsBlockNobodyAndAreDropped) {
  sim::ControlServerOptions options;
  // A short limit keeps the test quick, while the 10 seconds allowed below are just an upper bound
  // for slow machines.
  options.requestTimeout = std::chrono::milliseconds(300);
  ASSERT_TRUE(Start(options));
  const int silent = RawConnect(server.SocketPath());
  const int partial = RawConnect(server.SocketPath());
  // Four bytes without a line end are an unfinished request, and having sent something must not
  // exempt a client from the time limit.
  ASSERT_EQ(send(partial, "stat", 4, 0), 4);
  EXPECT_EQ(Ask("status").text, "echo: status");
  EXPECT_TRUE(ClosedWithin(silent, 10'000));
  EXPECT_TRUE(ClosedWithin(partial, 10'000));
  close(silent);
  close(partial);
}

TEST_F(ControlServerTest, TooManyConnectionsAreTurnedAway) {
  sim::ControlServerOptions options;
  options.maxConnections = 2;
  ASSERT_TRUE(Start(options));
  const int a = RawConnect(server.SocketPath());
  const int b = RawConnect(server.SocketPath());
  // Make sure both are accepted before the third arrives.
  ASSERT_EQ(send(a, "x\n", 2, 0), 2);
  ASSERT_EQ(send(b, "x\n", 2, 0), 2);
  // connect can succeed while the connection still waits in the kernel's queue. A reply proves
  // that the server has taken it and counts it.
  char buffer[64];
  ASSERT_GT(recv(a, buffer, sizeof buffer, 0), 0);
  ASSERT_GT(recv(b, buffer, sizeof buffer, 0), 0);
  const int c = RawConnect(server.SocketPath());
  std::string received;
  EXPECT_TRUE(ClosedWithin(c, 10'000, &received));
  EXPECT_THAT(received, HasSubstr("too many control connections"));
  // The last question needs a place of its own under the limit of 2, so the held connections are
  // given up first.
  close(a);
  close(b);
  close(c);
  EXPECT_EQ(Ask("after").text, "echo: after");
}

}  // namespace
