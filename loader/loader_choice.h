// The Add External Loader dialog without its window: the loaders found in the program's
// "ExternalLoader" folder with what the list shows of each, the ticks the stored selection gives,
// and what confirming and cancelling do to the settings and the external loader list.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "common/ini_file.h"
#include "common/user_interface.h"
#include "loader/external_loader_list.h"

namespace external_loader {
inline constexpr char kTooManyBox[] = "Only 10 external memory loaders can be selected at the same time!\n";
inline constexpr char kNotStoredBox[] =
    "The external loader selection could not be saved in the settings file.\nThe selection is unchanged.";
}  // namespace external_loader

// One row of the dialog's list.
struct LoaderChoice {
  std::string path;         // the file's full path, as it is stored when ticked
  std::string deviceName;   // "Device Name"
  std::string deviceType;   // "Device Type"
  std::string startAddress; // "Start Address", "0x%08X"
  std::string deviceSize;   // "Device Size"
  bool ticked = false;
};

// The folder the dialog lists: program folder + "ExternalLoader".
std::filesystem::path ExternalLoaderFolder(const std::filesystem::path &programFolder);

// Every file of the folder named "*.qxldr" (the extension in any letter case) that opens as a
// loader and has a StorageInfo, in the order of the file names without regard to case; the others
// are left out without a word. A missing folder gives no rows.
std::vector<LoaderChoice> ListExternalLoaders(const std::filesystem::path &folder);

// Ticks each row whose path equals, byte for byte, one of the first ten stored "Elf%d" values.
void TickStoredLoaders(std::vector<LoaderChoice> &rows, const IniDocument &settings);

enum class ConfirmOutcome {
  kDone,              // stored and restored: rebuild the menu and close
  kTooMany,           // more than ten ticks: the box was shown and nothing stored
  kNotStored,         // the settings file could not be written: the box was shown
  kDuplicateAddress,  // stored, but two ticked loaders share a start address: the box was shown
};

// Stores the ticked rows as the selection (in row order) and restores the list from it.
ConfirmOutcome ConfirmLoaderChoice(const std::vector<LoaderChoice> &rows, CIniFile &settings,
                                   ExternalLoaderList &list, UserInterface &ui);
// Cancel reloads the list from what the settings hold; false keeps the dialog open.
bool CancelLoaderChoice(CIniFile &settings, ExternalLoaderList &list, UserInterface &ui);
