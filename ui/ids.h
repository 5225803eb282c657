// Command identifiers of the main window, and the menus, shortcuts and toolbar buttons that carry
// them. Plain data without Qt, so that tests and the command layer can name any command.
#pragma once

#include <span>

#include "loader/external_loader_menu.h"

namespace ids {

// File
inline constexpr int kOpenFile = 57601;
inline constexpr int kSaveFileAs = 32788;
inline constexpr int kCloseFile = 32795;
inline constexpr int kCompareTwoFiles = 32822;
inline constexpr int kExit = 32774;
// Edit
inline constexpr int kCut = 32828;
inline constexpr int kCopy = 32829;
inline constexpr int kPaste = 32830;
inline constexpr int kDelete = 32831;
inline constexpr int kFindData = 32849;
inline constexpr int kFindNext = 32873;
inline constexpr int kFillMemory = 32866;
// View
inline constexpr int kBinaryFileView = 32793;
inline constexpr int kDeviceMemoryView = 32794;
inline constexpr int kExternalMemoryView = 32920;
// Target
inline constexpr int kConnect = 32771;
inline constexpr int kDisconnect = 32791;
inline constexpr int kEraseChip = 32779;
inline constexpr int kEraseBank1 = 32798;
inline constexpr int kEraseBank2 = 32799;
inline constexpr int kEraseSectors = 32780;
inline constexpr int kProgram = 32775;
inline constexpr int kProgramAndVerify = 32776;
inline constexpr int kBlankCheck = 32801;
inline constexpr int kMemoryChecksum = 32945;
inline constexpr int kCompareDeviceWithFile = 32802;
inline constexpr int kOptionBytes = 32785;
inline constexpr int kMcuCore = 32786;
inline constexpr int kAutomaticMode = 32804;
inline constexpr int kSettings = 32796;
// Probe
inline constexpr int kFirmwareUpdate = 32805;
inline constexpr int kSwvViewer = 32922;
// External loaders: four commands per loader i from kLoaderFirst + 4 * i
inline constexpr int kAddExternalLoader = external_loader::kAddCommand;
inline constexpr int kLoaderFirst = external_loader::kFirstCommand;
inline constexpr int kLoaderCount = external_loader::kMaxLoaders;
inline constexpr int kLoaderMassErase = external_loader::kMassErase, kLoaderSectorErase = external_loader::kSectorErase,
                     kLoaderProgram = external_loader::kProgram, kLoaderRead = external_loader::kRead;
inline constexpr int kCloseExternalGrid = external_loader::kCloseGridCommand;
// Help
inline constexpr int kProgramManual = 32789;
inline constexpr int kHelp = 57670;
inline constexpr int kProbeManual = 32790;
inline constexpr int kProbeV2Manual = 32812;
inline constexpr int kAbout = 32781;
// Keys and tab context menus
inline constexpr int kRead = 10;
inline constexpr int kDeviceTabConnect = 32934;
inline constexpr int kDeviceTabDisconnect = 32935;
inline constexpr int kDeviceTabSave = 32937;
inline constexpr int kFileTabOpen = 32938;
inline constexpr int kFileTabSaveAs = 32939;
inline constexpr int kFileTabClose = 32940;
inline constexpr int kExternalTabSave = 32943;
inline constexpr int kExternalTabClose = 32942;
// Without a menu item
inline constexpr int kDisableAllFlashProtection = 33333;
inline constexpr int kSaveLogPanel = 32803;

}  // namespace ids

enum class Menu { kNone, kFile, kEdit, kView, kTarget, kProbe, kExternalLoader, kHelp, kDeviceTab, kFileTab, kExternalTab };

struct CommandEntry {
  int id;
  Menu menu;             // kNone: a command without a menu item (a shortcut, or called by id)
  const char *caption;   // empty: a separator before the next item of the menu
  const char *shortcut;  // key sequence text, or nullptr
};

// Every command of the window in menu order; separators have id 0.
std::span<const CommandEntry> CommandTable();
const CommandEntry *FindCommand(int id);

struct ToolbarEntry {
  int id;               // 0: a separator
  const char *icon;     // resource name of its 24x24 image
  const char *tooltip;
};
std::span<const ToolbarEntry> ToolbarButtons();

// The menus in the order of the menu bar, with their captions.
struct MenuEntry {
  Menu menu;
  const char *caption;
};
std::span<const MenuEntry> MenuBar();
