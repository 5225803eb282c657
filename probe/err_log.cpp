/*
 * Formats diagnostic lines, keeps the latest in a ring and, while tracing is on, appends each to a
 * file as well. Trace feeds both, and DumpToErrorLog later writes the ring to the error log and
 * empties it. One mutex guards the ring, the paths and the trace switch, so the private helpers
 * expect their caller to hold it. StartErrorLog has to set a path before a dump can write
 * anything.
 */
#include "probe/err_log.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>

namespace {

constexpr const char *kErrorLogHeader = "******** xxx ********\r\n";
constexpr const char *kDumpHeader = "******************* GDI DUMP => Date : ";
constexpr const char *kDumpFooter = "**** End of GDI DUMP ****\r\n";

struct FileCloser {
  void operator()(std::FILE *f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

File Open(const std::filesystem::path &path, const char *mode) {
  // An unset path behaves like a file that cannot be opened, which callers handle by writing
  // nothing.
  if (path.empty()) return nullptr;
  return File(std::fopen(path.c_str(), mode));
}

// printf-style formatting into a string of any length.
std::string FormatLine(const char *format, va_list args) {
  char small[512];
  va_list copy;
  // The first vsnprintf uses up its argument list, and a long line needs a second pass, so that
  // pass keeps the original.
  va_copy(copy, args);
  const int n = std::vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  if (n < 0) return {};
  // A count of 512 or more means the text was cut, since the terminator needs a place too: 511
  // characters still fit.
  if (static_cast<std::size_t>(n) < sizeof small) return std::string(small, n);
  std::string line(static_cast<std::size_t>(n) + 1, '\0');
  std::vsnprintf(line.data(), line.size(), format, args);
  line.resize(static_cast<std::size_t>(n));
  return line;
}

}  // namespace

cErrLog &cErrLog::Global() {
  // Never destroyed: trace lines may still arrive from other threads while the process exits.
  static cErrLog *instance = new cErrLog;
  return *instance;
}

void cErrLog::SetLogTraceOn(const std::filesystem::path &path) {
  {
    std::lock_guard lock(mutex_);
    tracePath_ = path;
    traceOn_ = true;
  }
  // Called after the lock is released, because Trace takes the same non-recursive mutex.
  Trace("cErrLog::SetLogTraceOn");
}

void cErrLog::SetLogTraceOff() {
  std::lock_guard lock(mutex_);
  traceOn_ = false;
}

bool cErrLog::TraceOn() const {
  std::lock_guard lock(mutex_);
  return traceOn_;
}

void cErrLog::StartErrorLog(const std::filesystem::path &path, bool truncate) {
  std::lock_guard lock(mutex_);
  errorLogPath_ = path;
  if (File f = Open(path, truncate ? "w+" : "a+")) std::fputs(kErrorLogHeader, f.get());
}

void cErrLog::Trace(const char *format, ...) {
  va_list args;
  va_start(args, format);
  const std::string line = FormatLine(format, args);
  va_end(args);

  std::lock_guard lock(mutex_);
  Remember(line.c_str());
  if (traceOn_) AppendToTraceFile(line.c_str());
}

void cErrLog::Remember(const char *line) {
  std::size_t slot;
  if (ringCount_ < kRingEntries) {
    // While the ring fills, ringStart_ stays put and the free slot lies right behind the newest
    // line. Once full, with ringStart_ at 5, slot 5 is overwritten and the oldest line is then in
    // slot 6.
    slot = (ringStart_ + ringCount_) % kRingEntries;
    ++ringCount_;
  } else {
    slot = ringStart_;  // the oldest line makes way and the newest takes its place
    ringStart_ = (ringStart_ + 1) % kRingEntries;
  }
  std::snprintf(ring_[slot].data(), ring_[slot].size(), "%s", line);
}

void cErrLog::AppendToTraceFile(const char *line) {
  // Opening and closing for each line costs time but hands every line to the system at once, so a
  // crash does not lose it.
  if (File f = Open(tracePath_, "a")) {
    std::fputs(line, f.get());
    std::fputs("\r\n", f.get());
  }
}

void cErrLog::DumpToErrorLog() {
  std::lock_guard lock(mutex_);
  if (ringCount_ == 0) return;
  File f = Open(errorLogPath_, "a+");
  if (!f) return;

  // Where an append stream starts reading is not fixed, so the seek is needed for ftell to give
  // the file size.
  std::fseek(f.get(), 0, SEEK_END);
  if (std::ftell(f.get()) < kErrorLogLimit) {
    const std::time_t now = std::time(nullptr);
    char date[64] = "\n";
    std::tm local{};
    // The C library's fixed 24-character form with its line end, whatever the locale.
    if (localtime_r(&now, &local) && !asctime_r(&local, date)) std::strcpy(date, "\n");
    std::fputs(kDumpHeader, f.get());
    std::fputs(date, f.get());  // the date carries its own line end, so an empty line follows
    std::fputs("\r\n", f.get());
    for (std::size_t i = 0; i < ringCount_; ++i) {
      std::fputs(ring_[(ringStart_ + i) % kRingEntries].data(), f.get());
      std::fputs("\r\n", f.get());
    }
    std::fputs(kDumpFooter, f.get());
  }
  // The ring is emptied even if the size limit kept the block from being written; a file that
  // cannot be opened leaves it filled.
  f.reset();
  ringStart_ = 0;
  ringCount_ = 0;
}

std::vector<std::string> cErrLog::Lines() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> lines;
  lines.reserve(ringCount_);
  for (std::size_t i = 0; i < ringCount_; ++i) lines.emplace_back(ring_[(ringStart_ + i) % kRingEntries].data());
  return lines;
}
