/*
 * Keeps a command's results as pairs of key and finished JSON text, which Text pastes unchanged
 * after the fixed fields, in the order the keys were first set.
 */
#include "cli/json_report.h"

#include <cstdio>

std::string JsonReport::Quoted(const std::string &text) {
  std::string out = "\"";
  for (const unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
          out += escaped;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

// A string literal must be passed as std::string: a bare pointer converts to bool and picks the
// flag overload.
void JsonReport::Set(const std::string &key, const std::string &text) { SetRaw(key, Quoted(text)); }
void JsonReport::Set(const std::string &key, std::uint64_t number) { SetRaw(key, std::to_string(number)); }
void JsonReport::Set(const std::string &key, bool flag) { SetRaw(key, flag ? "true" : "false"); }

void JsonReport::SetRaw(const std::string &key, std::string json) {
  // A key set again keeps its place and takes the new value, so fields_ holds no duplicates.
  for (auto &field : fields_) {
    if (field.first == key) {
      field.second = std::move(json);
      return;
    }
  }
  fields_.emplace_back(key, std::move(json));
}

std::string JsonReport::Text(const std::string &command, int exitCode, const std::vector<std::string> &errors) const {
  std::string out = "{\"command\":" + Quoted(command) + ",\"ok\":" + (exitCode == 0 ? "true" : "false") +
                    ",\"exit\":" + std::to_string(exitCode);
  for (const auto &[key, value] : fields_) out += "," + Quoted(key) + ":" + value;
  out += ",\"errors\":[";
  for (std::size_t i = 0; i < errors.size(); ++i) out += (i ? "," : "") + Quoted(errors[i]);
  return out + "]}";
}
