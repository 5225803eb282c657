// The simulator's own log: decoded commands, configuration problems and control requests, written
// to the file the configuration names. Errors go to standard error as well, so that a broken set-up
// is never silent even when no log file is open.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>

namespace sim {

class SimLog {
 public:
  // A log longer than this is moved to "<name>.1" and started afresh, so that a simulator left
  // running with live update does not fill the disk.
  static constexpr std::uintmax_t kRotateBytes = 16u << 20;

  SimLog() = default;
  ~SimLog();
  SimLog(const SimLog &) = delete;
  SimLog &operator=(const SimLog &) = delete;

  // The log every part of the simulator writes to.
  static SimLog &Global();

  // Appends to path from now on (its folder is created when missing); an empty path closes the log.
  bool Open(const std::filesystem::path &path, std::string &error, std::uintmax_t rotateBytes = kRotateBytes);
  void Close();
  bool IsOpen() const;
  std::filesystem::path Path() const;

  // One line, or several separated by '\n', each stamped with the time.
  void Write(const std::string &text);
  void Writef(const char *format, ...) __attribute__((format(printf, 2, 3)));
  // The same, and on standard error with the simulator's prefix.
  void Error(const std::string &text);
  void Errorf(const char *format, ...) __attribute__((format(printf, 2, 3)));

 private:
  void WriteLocked(const std::string &text);
  void Rotate();

  mutable std::mutex mutex_;  // lines come from the probes', the boards' and the control thread
  std::FILE *file_ = nullptr;
  std::filesystem::path path_;
  std::uintmax_t size_ = 0;
  std::uintmax_t rotateBytes_ = kRotateBytes;
};

}  // namespace sim
