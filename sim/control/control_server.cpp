/*
 * Answers text requests over a Unix domain socket from one background thread, which polls the
 * listener, the clients and an eventfd used to wake it. Start prepares the folder, claims the
 * path, clears stale sockets, binds, and launches the thread last. There, ReadSome fills a
 * connection's input buffer, Pump has it cut into lines for the handler, and WriteSome sends the
 * framed replies. The connection list needs no lock, because Stop joins the thread before Release
 * touches the list.
 */
#include "sim/control/control_server.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "sim/control/control_socket_folder.h"
#include "sim/control/sim_log.h"

namespace sim {

namespace {

using Clock = std::chrono::steady_clock;

// Socket paths served in this process: a second server would take over the first one's name.
std::mutex gServedMutex;
// Guarded by gServedMutex. RemoveStaleSockets unlinks our own path without probing it, which is
// right only while this set keeps a second server in the process off that path.
std::set<std::string> gServed;

// A client and its unfinished work: in holds bytes not yet cut into requests, out the framed reply
// of which outSent bytes have left. While out is not empty, no further request is handled. fd is
// -1 once dropped.
struct Connection {
  int fd = -1;
  std::string in;
  std::string out;
  std::size_t outSent = 0;
  Clock::time_point deadline;
  bool closeAfterReply = false;
};

// The size counts the body without the prefix: "error: no such probe" becomes "ERR 13\nno such
// probe", and "done" becomes "OK 4\ndone".
std::string Frame(const std::string &reply) {
  const std::size_t prefix = std::strlen(kControlErrorPrefix);
  const bool error = reply.compare(0, prefix, kControlErrorPrefix) == 0;
  const std::string body = error ? reply.substr(prefix) : reply;
  return (error ? "ERR " : "OK ") + std::to_string(body.size()) + "\n" + body;
}

}  // namespace

class ControlServer::Impl {
 public:
  ~Impl() { Stop(); }

  bool Start(const ControlServerOptions &options, Handler handler, std::string &error) {
    // A second Start replaces the running server. With the thread joined, the fields below can be
    // written without a lock.
    Stop();
    options_ = options;
    handler_ = std::move(handler);
    const std::filesystem::path folder = options.folder.empty() ? DefaultControlFolder() : options.folder;
    if (!PrepareControlFolder(folder, true, error)) return false;
    const std::filesystem::path path = ControlSocketPath(folder, static_cast<int>(getpid()));
    const std::string text = path.string();
    if (text.size() > MaxSocketPathLength()) {
      error = "the control socket path " + text + " is longer than the system allows";
      return false;
    }
    {
      std::lock_guard lock(gServedMutex);
      if (gServed.count(text)) {
        error = "a control server already serves " + text + " in this process";
        return false;
      }
      // Claimed before RemoveStaleSockets, which deletes our own name; Release gives the claim
      // back if a later step fails.
      gServed.insert(text);
      registered_ = text;
    }
    RemoveStaleSockets(folder, path);

    // Non-blocking, so that a client that vanishes between poll and accept cannot hang the serving
    // thread.
    listenFd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (listenFd_ < 0 || wakeFd_ < 0) {
      error = std::string("cannot create the control socket: ") + std::strerror(errno);
      Release();
      return false;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    struct stat st {};
    const bool bound = bind(listenFd_, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    // The folder is ours alone, so the socket is never reachable before its mode is narrowed.
    if (!bound || chmod(text.c_str(), 0600) != 0 || lstat(text.c_str(), &st) != 0 || listen(listenFd_, 8) != 0) {
      error = "cannot serve the control socket " + text + ": " + std::strerror(errno);
      if (bound) unlink(text.c_str());
      Release();
      return false;
    }
    // Set only on success, so after a failed Start, Stop finds an empty path_ and unlinks nothing.
    path_ = path;
    socketInode_ = st.st_ino;
    socketDevice_ = st.st_dev;
    // Started last, because Serve reads the fields set above without a lock.
    thread_ = std::thread([this] { Serve(); });
    SimLog::Global().Write("control socket " + text);
    return true;
  }

  // Does no harm when repeated or called without a Start. It must not be called from the handler,
  // which runs on the thread joined here. The join precedes Release, which closes descriptors that
  // thread uses.
  void Stop() {
    if (thread_.joinable()) {
      const std::uint64_t one = 1;
      if (write(wakeFd_, &one, sizeof one) < 0) {
        // An eventfd write fails only on overflow, which cannot happen with one wake-up.
      }
      thread_.join();
    }
    if (!path_.empty()) {
      // Remove only the socket we made, not one that has replaced it.
      struct stat st {};
      if (lstat(path_.c_str(), &st) == 0 && st.st_ino == socketInode_ && st.st_dev == socketDevice_)
        unlink(path_.c_str());
    }
    Release();
  }

  bool Running() const { return thread_.joinable(); }
  std::filesystem::path SocketPath() const { return path_; }

 private:
  // Also cleans up a half-finished Start, hence the checks for -1. The serving thread must not be
  // running.
  void Release() {
    for (Connection &c : connections_) close(c.fd);
    connections_.clear();
    if (listenFd_ >= 0) close(listenFd_);
    if (wakeFd_ >= 0) close(wakeFd_);
    listenFd_ = wakeFd_ = -1;
    path_.clear();
    std::lock_guard lock(gServedMutex);
    if (!registered_.empty()) gServed.erase(registered_);
    registered_.clear();
  }

  // A live process id alone does not save a socket, since the id may have been reused, so the
  // socket is probed too. A kUnknown result keeps the file.
  static void RemoveStaleSockets(const std::filesystem::path &folder, const std::filesystem::path &own) {
    for (const SimulatorSocket &s : SocketsInFolder(folder)) {
      // Our own name is stale by definition: no other server of this process holds it.
      const bool stale = s.path == own || !ProcessAlive(s.pid) || ProbeSocket(s.path) == SocketState::kDead;
      if (stale && unlink(s.path.c_str()) == 0)
        SimLog::Global().Write("removed the stale control socket " + s.path.string());
    }
  }

  void Serve() {
    std::vector<pollfd> fds;
    for (;;) {
      // Rebuilt every round: slot 0 is the wake-up, slot 1 the listener, and slot i + 2 belongs to
      // connections_[i].
      fds.clear();
      fds.push_back({wakeFd_, POLLIN, 0});
      fds.push_back({listenFd_, POLLIN, 0});
      for (const Connection &c : connections_)
        fds.push_back({c.fd, static_cast<short>(c.out.size() > c.outSent ? POLLOUT : POLLIN), 0});
      int timeoutMs = -1;
      const Clock::time_point now = Clock::now();
      for (const Connection &c : connections_) {
        // The cast drops fractions, so 1 ms is added: with 0.4 ms left poll waits 1 ms instead of
        // spinning on 0. A deadline already past is clamped to 0.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(c.deadline - now).count() + 1;
        const int ms = static_cast<int>(std::clamp<long long>(left, 0, 60'000));
        timeoutMs = timeoutMs < 0 ? ms : std::min(timeoutMs, ms);
      }
      const int ready = poll(fds.data(), fds.size(), timeoutMs);
      // After EINTR the revents are still 0, so the round just checks deadlines and polls again.
      if (ready < 0 && errno != EINTR) {
        SimLog::Global().Error(std::string("control server stops: ") + std::strerror(errno));
        return;
      }
      if (fds[0].revents) return;
      // Connections first, by index into fds, before the list changes.
      for (std::size_t i = 0; i < connections_.size(); ++i) {
        Connection &c = connections_[i];
        const short revents = fds[i + 2].revents;
        if (revents & POLLOUT) {
          WriteSome(c);
        } else if (revents & (POLLIN | POLLHUP | POLLERR)) {
          ReadSome(c);
        }
        // Runs after a write too: requests that arrived together already sit in c.in, and poll
        // would not report them again.
        Pump(c);
      }
      const Clock::time_point after = Clock::now();
      for (auto it = connections_.begin(); it != connections_.end();) {
        const bool done = it->fd < 0;
        const bool late = !done && after >= it->deadline;
        if (late) close(it->fd);
        if (done || late) {
          it = connections_.erase(it);
        } else {
          ++it;
        }
      }
      if (fds[1].revents & POLLIN) Accept();
    }
  }

  // One connection a round, so that connections closed before it arrived are gone from the count.
  void Accept() {
    const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return;
    ucred peer{};
    socklen_t size = sizeof peer;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != geteuid()) {
      SimLog::Global().Writef("refused a control connection from user %u", static_cast<unsigned>(peer.uid));
      close(fd);
      return;
    }
    Connection c;
    c.fd = fd;
    // ReadSome does not extend this, so a client that trickles bytes without finishing a line is
    // still closed on time.
    c.deadline = Clock::now() + options_.requestTimeout;
    // The refusal gets one attempt to leave; the connection is closed either way and does not join
    // the list.
    if (connections_.size() >= options_.maxConnections) {
      Reply(c, std::string(kControlErrorPrefix) + "too many control connections; try again");
      c.closeAfterReply = true;
      WriteSome(c);
      if (c.fd >= 0) close(c.fd);
      return;
    }
    connections_.push_back(std::move(c));
  }

  void ReadSome(Connection &c) {
    char buffer[4096];
    const ssize_t n = recv(c.fd, buffer, sizeof buffer, 0);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
      Drop(c);
      return;
    }
    if (n > 0) c.in.append(buffer, static_cast<std::size_t>(n));
  }

  // Answers the requests complete in the buffer while their replies leave at once; refuses one
  // that grew too long.
  void Pump(Connection &c) {
    while (c.fd >= 0 && c.out.empty() && HandleOne(c)) WriteSome(c);
  }

  // Returns true when a reply now waits in c.out, false when no full line has arrived yet.
  bool HandleOne(Connection &c) {
    const std::size_t end = c.in.find('\n');
    // The newline is not counted: at the default limit a line of 4096 bytes passes and one of 4097
    // is refused, even before its newline arrives.
    if (end == std::string::npos ? c.in.size() > options_.maxRequestBytes : end > options_.maxRequestBytes) {
      c.in.clear();
      c.closeAfterReply = true;
      Reply(c, std::string(kControlErrorPrefix) + "request longer than " + std::to_string(options_.maxRequestBytes) +
                   " bytes; refused");
      return true;
    }
    if (end == std::string::npos) return false;
    std::string request = c.in.substr(0, end);
    c.in.erase(0, end + 1);
    if (!request.empty() && request.back() == '\r') request.pop_back();
    std::string reply;
    try {
      // Runs on the serving thread, so a slow handler holds up the other connections. An exception
      // leaving that thread would end the process, hence the catches.
      reply = handler_(request);
    } catch (const std::exception &e) {
      reply = std::string(kControlErrorPrefix) + "internal error: " + e.what();
    } catch (...) {
      reply = std::string(kControlErrorPrefix) + "internal error";
    }
    Reply(c, reply);
    return true;
  }

  void Reply(Connection &c, const std::string &reply) {
    c.out = Frame(reply);
    c.outSent = 0;
    c.deadline = Clock::now() + options_.requestTimeout;
  }

  void WriteSome(Connection &c) {
    while (c.fd >= 0 && c.outSent < c.out.size()) {
      // MSG_NOSIGNAL turns a vanished client into an error here instead of a SIGPIPE for the host
      // process.
      const ssize_t n = send(c.fd, c.out.data() + c.outSent, c.out.size() - c.outSent, MSG_NOSIGNAL);
      if (n < 0) {
        // The rest stays in out until poll reports POLLOUT.
        if (errno == EAGAIN || errno == EINTR) return;
        Drop(c);
        return;
      }
      c.outSent += static_cast<std::size_t>(n);
    }
    if (c.fd < 0) return;
    c.out.clear();
    c.outSent = 0;
    if (c.closeAfterReply) {
      Drop(c);
      return;
    }
    c.deadline = Clock::now() + options_.requestTimeout;
  }

  // Leaves the entry in the list, because callers still hold a reference to it; Serve erases it at
  // the end of the round.
  static void Drop(Connection &c) {
    if (c.fd >= 0) close(c.fd);
    c.fd = -1;
  }

  ControlServerOptions options_;
  Handler handler_;
  int listenFd_ = -1;
  int wakeFd_ = -1;
  std::filesystem::path path_;
  ino_t socketInode_ = 0;
  dev_t socketDevice_ = 0;
  std::string registered_;  // our entry in gServed
  std::thread thread_;
  std::vector<Connection> connections_;  // the serving thread's alone
};

ControlServer::ControlServer() : impl_(std::make_unique<Impl>()) {}
ControlServer::~ControlServer() = default;

bool ControlServer::Start(const ControlServerOptions &options, Handler handler, std::string &error) {
  return impl_->Start(options, std::move(handler), error);
}
void ControlServer::Stop() { impl_->Stop(); }
bool ControlServer::Running() const { return impl_->Running(); }
std::filesystem::path ControlServer::SocketPath() const { return impl_->SocketPath(); }

}  // namespace sim
