#include "loader/external_loader_list.h"

#include <algorithm>

#include "loader/loader_file.h"

namespace external_loader {

std::string PathKey(int number) { return "Elf" + std::to_string(number); }

int StoredCount(const IniDocument &settings) { return std::max(0, settings.GetInt(kSection, kCountKey, 0)); }

std::vector<std::string> SelectionLines(const std::vector<std::string> &paths) {
  std::vector<std::string> lines;
  lines.push_back(std::string(kCountKey) + "=" + std::to_string(paths.size()));
  for (std::size_t k = 0; k < paths.size(); ++k) lines.push_back(PathKey(static_cast<int>(k + 1)) + "=" + paths[k]);
  return lines;
}

}  // namespace external_loader

std::string ForgottenSelectionLine(const std::filesystem::path &path) {
  return "External loader file " + path.string() +
         " cannot be opened: the external loader selection has been cleared.";
}

bool ExternalLoaderList::RestoreExternalLoaders(CIniFile &settings, UserInterface &ui) {
  using namespace external_loader;
  const IniDocument stored = settings.Read();
  const int count = std::min(StoredCount(stored), kMaxLoaders);
  entries_.clear();

  std::filesystem::path unopened;
  bool failed = false;
  for (int k = 1; k <= count; ++k) {
    const std::filesystem::path path = stored.GetString(kSection, PathKey(k), "");
    LoaderFile file;
    if (path.empty() || file.Open(path) != 0) {
      failed = true;
      unopened = path;
      break;
    }
    PRECHARGED_LOADER entry{path, {}};
    if (file.ReadStorageInfo(entry.storage_info) != 0) continue;
    entries_.push_back(std::move(entry));
  }

  for (std::size_t a = 0; a < entries_.size(); ++a) {
    for (std::size_t b = a + 1; b < entries_.size(); ++b) {
      if (entries_[a].storage_info.start_address == entries_[b].storage_info.start_address) {
        ui.ShowMessageBox(kDuplicateAddressBox, kBoxCaption, BoxIcon::kWarning);
        return false;
      }
    }
  }

  if (failed) {
    settings.DeleteSection(kSection);
    entries_.clear();
    ui.LogMessage(ForgottenSelectionLine(unopened), log_kind::kWarning, false);
  }
  return true;
}
