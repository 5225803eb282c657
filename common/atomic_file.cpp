#include "common/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

namespace {

// A new, empty file beside target that no one else uses; -1 when none can be made.
int CreateTemporary(const std::filesystem::path &target, std::filesystem::path &temporary) {
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[48];
    std::snprintf(suffix, sizeof suffix, ".%ld.%u.tmp", static_cast<long>(::getpid()), counter++);
    temporary = target;
    temporary += suffix;
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

}  // namespace

AtomicFileWriter::AtomicFileWriter(std::filesystem::path target) {
  // A link to the file stays a link: the file it points to is replaced.
  std::error_code error;
  target_ = std::move(target);
  if (std::filesystem::is_symlink(target_, error)) {
    std::filesystem::path resolved = std::filesystem::canonical(target_, error);
    if (!error) target_ = resolved;
  }
  // A device or a pipe is written into as it is: it cannot be replaced, and must never be.
  struct stat existing;
  if (::stat(target_.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode)) {
    direct_ = true;
    fd_ = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC);
    return;
  }
  fd_ = CreateTemporary(target_, temporary_);
}

AtomicFileWriter::~AtomicFileWriter() { Abandon(); }

void AtomicFileWriter::Abandon() {
  if (fd_ < 0) return;
  ::close(fd_);
  if (!direct_) ::unlink(temporary_.c_str());
  fd_ = -1;
}

bool AtomicFileWriter::Write(const void *data, std::size_t size) {
  if (!Ok()) return false;
  const auto *bytes = static_cast<const char *>(data);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd_, bytes + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      ok_ = false;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool AtomicFileWriter::Commit(const std::function<bool(const std::filesystem::path &)> &beforeReplace) {
  if (!Ok()) {
    Abandon();
    return false;
  }
  if (direct_) {
    const bool closed = ::close(fd_) == 0;
    fd_ = -1;
    return closed;
  }
  bool ok = true;
  struct stat old;
  if (::stat(target_.c_str(), &old) == 0) ok = ::fchmod(fd_, old.st_mode & 07777) == 0;
  ok = ok && ::fsync(fd_) == 0;
  ok = (::close(fd_) == 0) && ok;
  fd_ = -1;
  ok = ok && (!beforeReplace || beforeReplace(temporary_));
  ok = ok && ::rename(temporary_.c_str(), target_.c_str()) == 0;
  if (!ok) {
    ::unlink(temporary_.c_str());
    return false;
  }
  // Makes the rename itself durable; the new file is complete whether or not this succeeds.
  std::filesystem::path folder = target_.parent_path();
  if (folder.empty()) folder = ".";
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}
