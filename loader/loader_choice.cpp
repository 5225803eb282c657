#include "loader/loader_choice.h"

#include <algorithm>
#include <cstdio>

#include "common/text_case.h"
#include "loader/loader_file.h"

std::filesystem::path ExternalLoaderFolder(const std::filesystem::path &programFolder) {
  return programFolder / "ExternalLoader";
}

namespace {

bool HasLoaderExtension(const std::filesystem::path &file) {
  return EqualsNoCase(file.extension().string(), ".qxldr");
}

std::string StartAddressText(std::uint32_t address) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", address);
  return text;
}

}  // namespace

std::vector<LoaderChoice> ListExternalLoaders(const std::filesystem::path &folder) {
  std::vector<std::filesystem::path> files;
  std::error_code error;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (HasLoaderExtension(it->path())) files.push_back(it->path());
  }
  std::sort(files.begin(), files.end(), [](const std::filesystem::path &a, const std::filesystem::path &b) {
    const std::string la = LowerCase(a.filename().string()), lb = LowerCase(b.filename().string());
    return la != lb ? la < lb : a.filename() < b.filename();
  });

  std::vector<LoaderChoice> rows;
  for (const std::filesystem::path &path : files) {
    LoaderFile file;
    StorageInfo info;
    if (file.Open(path) != 0 || file.ReadStorageInfo(info) != 0) continue;
    rows.push_back({path.string(), info.device_name, DeviceTypeName(info.device_type),
                    StartAddressText(info.start_address), FormatDeviceSize(info.device_size), false});
  }
  return rows;
}

void TickStoredLoaders(std::vector<LoaderChoice> &rows, const IniDocument &settings) {
  using namespace external_loader;
  const int count = std::min(StoredCount(settings), kMaxLoaders);
  std::vector<std::string> stored;
  for (int k = 1; k <= count; ++k) stored.push_back(settings.GetString(kSection, PathKey(k), ""));
  for (LoaderChoice &row : rows) row.ticked = std::find(stored.begin(), stored.end(), row.path) != stored.end();
}

ConfirmOutcome ConfirmLoaderChoice(const std::vector<LoaderChoice> &rows, CIniFile &settings,
                                   ExternalLoaderList &list, UserInterface &ui) {
  using namespace external_loader;
  std::vector<std::string> paths;
  for (const LoaderChoice &row : rows) {
    if (row.ticked) paths.push_back(row.path);
  }
  // Counted before anything is written, so that a refusal keeps the stored selection.
  if (paths.size() > static_cast<std::size_t>(kMaxLoaders)) {
    ui.ShowMessageBox(kTooManyBox, kBoxCaption, BoxIcon::kWarning);
    return ConfirmOutcome::kTooMany;
  }
  const std::vector<std::string> lines = SelectionLines(paths);
  if (!settings.Update([&](IniDocument &document) { return document.WriteSection(kSection, lines); })) {
    ui.ShowMessageBox(kNotStoredBox, kBoxCaption, BoxIcon::kError);
    return ConfirmOutcome::kNotStored;
  }
  return list.RestoreExternalLoaders(settings, ui) ? ConfirmOutcome::kDone : ConfirmOutcome::kDuplicateAddress;
}

bool CancelLoaderChoice(CIniFile &settings, ExternalLoaderList &list, UserInterface &ui) {
  return list.RestoreExternalLoaders(settings, ui);
}
