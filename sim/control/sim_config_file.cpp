#include "sim/control/sim_config_file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <system_error>

#include "common/text_case.h"
#include "sim/control/value_text.h"

namespace sim {

bool FindSimConfigText(const std::filesystem::path &libraryFolder, SimConfigText &out, std::string &error) {
  out = SimConfigText();
  std::filesystem::path path;
  const char *named = std::getenv(kSimConfigVariable);
  std::error_code ec;
  if (named && *named) {
    path = named;
  } else {
    const std::filesystem::path beside = libraryFolder / kSimConfigFileName;
    if (std::filesystem::exists(beside, ec) || std::filesystem::is_symlink(beside, ec)) path = beside;
  }
  if (path.empty()) {
    out.source = kEmbeddedConfigName;
    out.base = libraryFolder;
    out.text = std::string(EmbeddedDefaultConfig());
    return true;
  }

  out.source = path.string();
  const char *origin = named && *named ? " (named by VORTIN_SIM_CONFIG)" : "";
  if (std::filesystem::is_directory(path, ec)) {
    error = path.string() + origin + ": is a folder, not a configuration file";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = path.string() + origin + ": cannot be read: " + std::strerror(errno);
    return false;
  }
  char buffer[65536];
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    out.text.append(buffer, static_cast<std::size_t>(in.gcount()));
    if (out.text.size() > kMaxSimConfigBytes) break;  // the reader names the problem
  }
  if (in.bad()) {
    error = path.string() + origin + ": cannot be read";
    return false;
  }
  out.base = std::filesystem::absolute(path, ec).parent_path();
  return true;
}

std::string_view StripConfigComment(std::string_view text) {
  const std::size_t semicolon = text.find(';');
  return Trim(semicolon == std::string_view::npos ? text : text.substr(0, semicolon));
}

bool ConfigPathValue(std::string_view value, const std::filesystem::path &base, std::filesystem::path &out,
                     std::string &error) {
  if (value.empty()) {
    out.clear();
    return true;
  }
  if (value == "~" || value.starts_with("~/")) {
    const char *home = std::getenv("HOME");
    if (!home || !*home) {
      error = "'" + std::string(value) + "' needs HOME, which is not set";
      return false;
    }
    out = value == "~" ? std::filesystem::path(home) : std::filesystem::path(home) / std::string(value.substr(2));
    return true;
  }
  const std::filesystem::path path{std::string(value)};
  out = path.is_absolute() ? path : base / path;
  return true;
}

bool ControlSocketValue(std::string_view value, const std::filesystem::path &base, bool &on,
                        std::filesystem::path &folder, std::string &error) {
  on = !EqualsNoCase(value, "off");
  if (!on) {
    folder.clear();
    return true;
  }
  return ConfigPathValue(value, base, folder, error);
}

}  // namespace sim
