// The probe link's diagnostic log: a ring of the latest 200 lines, an optional trace file that
// receives every line, and the error log that the ring is dumped into when the probe link goes.
#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

class cErrLog {
 public:
  static constexpr std::size_t kRingEntries = 200;
  static constexpr std::size_t kLineChars = 144;        // longer lines are cut in the ring
  static constexpr long kErrorLogLimit = 1'000'000;     // no dump once Error.log is this big

  cErrLog() = default;
  virtual ~cErrLog() = default;
  cErrLog(const cErrLog &) = delete;
  cErrLog &operator=(const cErrLog &) = delete;

  // The instance that the probe link writes to.
  static cErrLog &Global();

  virtual void SetLogTraceOn(const std::filesystem::path &path);
  virtual void SetLogTraceOff();

  // Sets the error-log file and writes its header line; an empty file first when truncate is set.
  void StartErrorLog(const std::filesystem::path &path, bool truncate);

  void Trace(const char *format, ...) __attribute__((format(printf, 2, 3)));

  // Appends the remembered lines to the error log as a dated block and forgets them.
  void DumpToErrorLog();

  // The remembered lines, oldest first.
  std::vector<std::string> Lines() const;
  bool TraceOn() const;

 private:
  void Remember(const char *line);
  void AppendToTraceFile(const char *line);

  mutable std::mutex mutex_;  // lines come from several threads
  std::array<std::array<char, kLineChars + 1>, kRingEntries> ring_{};
  std::size_t ringStart_ = 0;
  std::size_t ringCount_ = 0;
  std::filesystem::path errorLogPath_;
  bool traceOn_ = false;
  std::filesystem::path tracePath_;
};
