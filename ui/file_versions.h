// Versions of the program's files, as the About box shows them.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>

using FileVersion = std::array<unsigned, 4>;

// The version a file carries in its version section; nullopt when the file is missing, is not an
// ELF file or carries none.
std::optional<FileVersion> ReadFileVersion(const std::filesystem::path &file);

// The four texts of the About box: the program's short and full version, the command-line tool's and
// the driver library's.
struct AboutTexts {
  std::string programShort, programFull, tool, driver;
};
AboutTexts MakeAboutTexts(const std::optional<FileVersion> &program, const std::optional<FileVersion> &tool,
                          const std::optional<FileVersion> &driver);
