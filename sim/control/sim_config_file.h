// Where the simulator's configuration comes from and how its text reads where paths are concerned:
// the lookup (VORTIN_SIM_CONFIG, else VortinSim.ini beside the library, else the embedded default),
// the file's text, comments, path values and the control_socket key. Shared by the configuration
// reader and the tools that must find what a simulator started now would use, without the rest of
// the simulator.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace sim {

inline constexpr const char *kSimConfigVariable = "VORTIN_SIM_CONFIG";
inline constexpr const char *kSimConfigFileName = "VortinSim.ini";
inline constexpr const char *kEmbeddedConfigName = "embedded default configuration";
inline constexpr std::size_t kMaxSimConfigBytes = 1u << 20;

// The configuration compiled into the library (the shipped example), generated at build time.
std::string_view EmbeddedDefaultConfig();

struct SimConfigText {
  std::string source;          // the file found, or kEmbeddedConfigName
  std::filesystem::path base;  // where its relative paths start: the file's folder, or the library's
  std::string text;            // at most one byte more than kMaxSimConfigBytes
};

// The lookup. false when a file is found but cannot be read (source names it, error says why).
bool FindSimConfigText(const std::filesystem::path &libraryFolder, SimConfigText &out, std::string &error);

// A value or a line without its ';' comment, trimmed.
std::string_view StripConfigComment(std::string_view text);

// A path value: empty stays empty, "~" and "~/..." are under HOME, a relative path is taken from base.
bool ConfigPathValue(std::string_view value, const std::filesystem::path &base, std::filesystem::path &out,
                     std::string &error);

// control_socket: "off" (in any case) for no control server, else the socket's folder as a path value
// (empty: the per-user default).
bool ControlSocketValue(std::string_view value, const std::filesystem::path &base, bool &on,
                        std::filesystem::path &folder, std::string &error);

}  // namespace sim
