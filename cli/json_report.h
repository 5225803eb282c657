// The one JSON object a command writes on standard output with --json: the command, whether it
// succeeded, its exit code, its own fields and the error lines it logged.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class JsonReport {
 public:
  void Set(const std::string &key, const std::string &text);
  void Set(const std::string &key, std::uint64_t number);
  void Set(const std::string &key, bool flag);
  // A value already written as JSON (an array or an object).
  void SetRaw(const std::string &key, std::string json);
  std::string Text(const std::string &command, int exitCode, const std::vector<std::string> &errors) const;

  static std::string Quoted(const std::string &text);

 private:
  std::vector<std::pair<std::string, std::string>> fields_;
};
