// The external loaders the user selected: the selection as the settings file stores it (section
// "ExternalLoader", keys "ElfNumber" and "Elf1" … "ElfN"), and the list restored from it, which every
// external-memory operation takes its loader from.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/ini_file.h"
#include "common/user_interface.h"
#include "loader/storage_info.h"

namespace external_loader {

// The per-loader commands exist for this many loaders.
inline constexpr int kMaxLoaders = 10;
inline constexpr std::string_view kSection = "ExternalLoader";
inline constexpr std::string_view kCountKey = "ElfNumber";
inline constexpr char kDuplicateAddressBox[] =
    "More than one loader is selected for a single address. Please uncheck one of them.";
inline constexpr char kBoxCaption[] = "Dravil";

// "Elf1", "Elf2", …
std::string PathKey(int number);
// The stored "ElfNumber": 0 when missing, empty or negative.
int StoredCount(const IniDocument &settings);
// The section's lines for a selection of paths, in order: "ElfNumber=n", then "Elf1=…" ….
std::vector<std::string> SelectionLines(const std::vector<std::string> &paths);

}  // namespace external_loader

// One selected loader: the path as stored (used whole, however long) and its memory description,
// read when the entry was made.
struct PRECHARGED_LOADER {
  std::filesystem::path path;
  StorageInfo storage_info;
};

class ExternalLoaderList {
 public:
  // Rebuilds the list from the stored selection. Entries are read in key order; one whose file
  // has no StorageInfo is skipped, while one whose file cannot be opened at all makes the program
  // forget the whole stored selection (a log line says so). False, after the box, when two entries
  // share a start address; the list then keeps both. Entries past the tenth are not read.
  bool RestoreExternalLoaders(CIniFile &settings, UserInterface &ui);

  std::size_t Size() const { return entries_.size(); }
  bool Empty() const { return entries_.empty(); }
  const PRECHARGED_LOADER &At(std::size_t index) const { return entries_[index]; }
  const std::vector<PRECHARGED_LOADER> &Entries() const { return entries_; }

 private:
  std::vector<PRECHARGED_LOADER> entries_;
};

// The log line for a stored loader file that can no longer be opened.
std::string ForgottenSelectionLine(const std::filesystem::path &path);
