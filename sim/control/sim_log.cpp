/*
 * Appends time-stamped text to a log file and copies errors to standard error. Printf-style calls
 * are turned into a string first, then follow the same path as plain text, which is split at
 * newlines so that each line carries its own stamp. One mutex guards the file, its path and its
 * running size; WriteLocked and Rotate expect it to be held already.
 */
#include "sim/control/sim_log.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <ctime>
#include <system_error>
#include <vector>

namespace sim {

namespace {

constexpr const char *kErrorPrefix = "VortinSim: ";

// Formats in two passes: the first only measures. It consumes a copy, because a va_list cannot be
// walked twice. A formatting error and an empty result both give an empty string.
std::string Vformat(const char *format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  const int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (n <= 0) return {};
  std::vector<char> buffer(static_cast<std::size_t>(n) + 1);
  std::vsnprintf(buffer.data(), buffer.size(), format, args);
  return std::string(buffer.data(), static_cast<std::size_t>(n));
}

std::string TimeStamp() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  char text[96];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03ld ", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, now.tv_nsec / 1000000);
  return text;
}

}  // namespace

SimLog::~SimLog() { Close(); }

SimLog &SimLog::Global() {
  // Never destroyed: lines may still arrive from the simulator's threads while the process exits.
  static SimLog &log = *new SimLog;
  return log;
}

// The previous file is closed before the new one is tried, so a failed open leaves the log closed.
bool SimLog::Open(const std::filesystem::path &path, std::string &error, std::uintmax_t rotateBytes) {
  std::lock_guard lock(mutex_);
  rotateBytes_ = rotateBytes;
  if (file_) std::fclose(file_);
  file_ = nullptr;
  path_.clear();
  size_ = 0;
  if (path.empty()) return true;
  std::error_code ec;
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
  std::FILE *file = std::fopen(path.c_str(), "ae");  // e: not inherited by programs the host starts
  if (!file) {
    error = "cannot open the simulator log " + path.string() + ": " + std::strerror(errno);
    return false;
  }
  file_ = file;
  path_ = path;
  // Text already in the file counts towards the rotation limit.
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  size_ = ec ? 0 : size;
  return true;
}

void SimLog::Close() {
  std::lock_guard lock(mutex_);
  if (file_) std::fclose(file_);
  file_ = nullptr;
  path_.clear();
  size_ = 0;
}

bool SimLog::IsOpen() const {
  std::lock_guard lock(mutex_);
  return file_ != nullptr;
}

std::filesystem::path SimLog::Path() const {
  std::lock_guard lock(mutex_);
  return path_;
}

void SimLog::Write(const std::string &text) {
  std::lock_guard lock(mutex_);
  WriteLocked(text);
}

void SimLog::Writef(const char *format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = Vformat(format, args);
  va_end(args);
  Write(text);
}

// Calls WriteLocked rather than Write, which would lock the mutex a second time. Standard error is
// written even when no file is open.
void SimLog::Error(const std::string &text) {
  std::lock_guard lock(mutex_);
  WriteLocked(text);
  std::string out;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    out += kErrorPrefix;
    out.append(text, start, end - start);
    out += '\n';
    start = end + 1;
  }
  std::fputs(out.c_str(), stderr);
  std::fflush(stderr);
}

void SimLog::Errorf(const char *format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = Vformat(format, args);
  va_end(args);
  Error(text);
}

void SimLog::WriteLocked(const std::string &text) {
  if (!file_) return;
  if (size_ >= rotateBytes_) Rotate();
  if (!file_) return;
  const std::string stamp = TimeStamp();
  std::string out;
  std::size_t start = 0;
  // For "a\nb" the pieces end at 1 and 3, then start becomes 4 and the loop stops. Empty text
  // still gives one stamped line.
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    out += stamp;
    out.append(text, start, end - start);
    out += '\n';
    start = end + 1;
  }
  std::fwrite(out.data(), 1, out.size(), file_);
  std::fflush(file_);  // the log is read while the simulator runs, and after a crash
  size_ += out.size();
}

// If the rename fails, the append mode keeps the old content. If the reopening fails, file_ stays
// null and WriteLocked drops the text.
void SimLog::Rotate() {
  std::fclose(file_);
  file_ = nullptr;
  std::error_code ec;
  std::filesystem::path old = path_;
  old += ".1";
  std::filesystem::rename(path_, old, ec);
  file_ = std::fopen(path_.c_str(), "ae");
  size_ = 0;
}

}  // namespace sim
