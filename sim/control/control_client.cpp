/*
 * Talks to a simulator over a Unix stream socket: one text line goes out, and a reply comes back
 * as "OK n" or "ERR n", a newline and n bytes of text. Connect must succeed before Request, which
 * sends the line and lets ReadReply collect the answer under the same deadline. Once an exchange
 * has begun, a failure closes the socket, because a late or partial reply would otherwise be taken
 * for the answer to the next request. The caller then has to connect again.
 */
#include "sim/control/control_client.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace sim {

namespace {

// Bounds what a reply header can make the client buffer, and keeps the length sums in ReadReply
// far from overflow.
constexpr std::size_t kMaxReplyBytes = 64u << 20;
constexpr std::size_t kMaxHeaderBytes = 32;

// Never negative, because poll takes a negative time-out as wait for ever. Less than a millisecond
// left becomes 0, which makes poll check once without waiting. The upper cap keeps the value
// within an int.
int MillisecondsLeft(std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return left.count() <= 0 ? 0 : static_cast<int>(std::min<long long>(left.count(), 60'000));
}

}  // namespace

ControlClient::~ControlClient() { Close(); }

// May be called at any time, also twice. Dropping the buffer matters as much as closing: leftover
// bytes would be read as the first reply on the next connection.
void ControlClient::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  buffer_.clear();
}

// Any earlier connection is dropped first, even when the new path then turns out to be unusable.
bool ControlClient::Connect(const std::filesystem::path &socketPath, std::string &error) {
  Close();
  const std::string text = socketPath.string();
  // The copy into sun_path below includes the terminating zero and has no check of its own, so it
  // depends on this limit.
  if (text.size() > MaxSocketPathLength()) {
    error = "the control socket path " + text + " is too long";
    return false;
  }
  fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) {
    error = std::string("cannot create a socket: ") + std::strerror(errno);
    return false;
  }
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  if (connect(fd_, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
    // The message is built before Close, which could change errno.
    error = "cannot connect to " + text + ": " + std::strerror(errno);
    Close();
    return false;
  }
  // The kernel reports the peer's user id, so the server cannot claim another. This happens before
  // any request is sent, and a failed lookup is refused just like a foreign user.
  ucred peer{};
  socklen_t size = sizeof peer;
  if (getsockopt(fd_, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != geteuid()) {
    error = "the simulator at " + text + " runs as another user; refused";
    Close();
    return false;
  }
  return true;
}

bool ControlClient::Request(const std::string &request, ControlReply &reply, std::string &error,
                            std::chrono::milliseconds timeout) {
  if (fd_ < 0) {
    error = "not connected";
    return false;
  }
  // A newline inside the text would end the request early and make the rest a second one, putting
  // replies out of step. The connection stays open, as nothing was sent.
  if (request.find('\n') != std::string::npos || request.find('\0') != std::string::npos) {
    error = "a request is one line of text";
    return false;
  }
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  const std::string line = request + "\n";
  std::size_t sent = 0;
  while (sent < line.size()) {
    pollfd p{fd_, POLLOUT, 0};
    const int ready = poll(&p, 1, MillisecondsLeft(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) {
      error = "the simulator does not take the request";
      Close();
      return false;
    }
    // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that would end
    // the process. MSG_DONTWAIT keeps a full socket buffer from blocking past the deadline;
    // whatever fits is sent and the loop goes on.
    const ssize_t n = send(fd_, line.data() + sent, line.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (n < 0) break;  // the server may have refused the request and closed: its reply tells why
    sent += static_cast<std::size_t>(n);
  }
  return ReadReply(reply, error, deadline);
}

// Each round looks at the buffer before waiting, since one recv may bring part of a reply or all
// of it. The reply is written only on success.
bool ControlClient::ReadReply(ControlReply &reply, std::string &error, std::chrono::steady_clock::time_point deadline) {
  std::size_t bodyLength = 0;
  std::size_t headerEnd = std::string::npos;
  bool ok = false;
  for (;;) {
    if (headerEnd == std::string::npos) {
      headerEnd = buffer_.find('\n');
      if (headerEnd != std::string::npos) {
        const std::string header = buffer_.substr(0, headerEnd);
        const std::size_t space = header.find(' ');
        const std::string word = header.substr(0, space);
        char *end = nullptr;
        // An overlong number saturates and so fails the size limit; trailing characters, as in
        // "5x", leave *end non-zero and fail too.
        const unsigned long long length =
            space == std::string::npos ? 0 : std::strtoull(header.c_str() + space + 1, &end, 10);
        if ((word != "OK" && word != "ERR") || space == std::string::npos || !end || *end || length > kMaxReplyBytes) {
          error = "the simulator's reply is garbled";
          Close();
          return false;
        }
        ok = word == "OK";
        bodyLength = static_cast<std::size_t>(length);
      } else if (buffer_.size() > kMaxHeaderBytes) {
        error = "the simulator's reply is garbled";
        Close();
        return false;
      }
    }
    // For "OK 5", a newline and "hello", headerEnd is 4 and the reply is complete at 4 + 1 + 5 =
    // 10 bytes. Only those are erased; anything after them stays buffered.
    if (headerEnd != std::string::npos && buffer_.size() >= headerEnd + 1 + bodyLength) {
      reply.ok = ok;
      reply.text = buffer_.substr(headerEnd + 1, bodyLength);
      buffer_.erase(0, headerEnd + 1 + bodyLength);
      return true;
    }
    pollfd p{fd_, POLLIN, 0};
    const int ready = poll(&p, 1, MillisecondsLeft(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) {
      error = ready == 0 ? "no reply from the simulator in time" : std::string("poll: ") + std::strerror(errno);
      Close();
      return false;
    }
    char chunk[65536];
    const ssize_t n = recv(fd_, chunk, sizeof chunk, 0);
    if (n < 0 && errno == EINTR) continue;
    // Reached only with an incomplete reply in the buffer, so a server that answers in full and
    // then closes causes no error here.
    if (n <= 0) {
      error = "the simulator closed the connection without a reply";
      Close();
      return false;
    }
    buffer_.append(chunk, static_cast<std::size_t>(n));
  }
}

// A socket file can outlive its process, and a process id can be reused, so both the process and
// the socket are checked. The result is a snapshot: a simulator may exit before the caller
// connects.
std::vector<SimulatorSocket> FindSimulators(const std::filesystem::path &folder) {
  std::vector<SimulatorSocket> live;
  for (const SimulatorSocket &s : SocketsInFolder(folder))
    if (ProcessAlive(s.pid) && ProbeSocket(s.path) == SocketState::kListening) live.push_back(s);
  return live;
}

}  // namespace sim
