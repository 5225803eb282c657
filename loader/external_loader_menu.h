// What the External Loader menu holds for the selected loaders: one submenu per loader with the
// items its functions allow, and the command numbers of those items. Building the menu itself is
// the window's; this says what goes where.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "loader/external_loader_list.h"

namespace external_loader {

inline constexpr int kAddCommand = 32879;
// Loader i's items have the commands kFirstCommand + 4 * i + item.
inline constexpr int kFirstCommand = 32880;
inline constexpr int kMassErase = 0, kSectorErase = 1, kProgram = 2, kRead = 3;
inline constexpr int kCloseGridCommand = 32921;

constexpr int Command(std::size_t index, int item) { return kFirstCommand + 4 * static_cast<int>(index) + item; }

}  // namespace external_loader

// One item of a loader's submenu; the list ends with the pair (0, no caption).
struct LoaderMenuItem {
  int command = 0;
  std::string_view caption;
  bool operator==(const LoaderMenuItem &) const = default;
};

// The items of entry index: "Mass Erase", "Sector Erase", "Program" and "Read", each only when the
// loader's file has the function ("MassErase", "SectorErase", "Write", "Read") at a non-zero
// address. False, with no items, when the file can no longer be opened or has no StorageInfo.
bool BuildLoaderMenuItems(const ExternalLoaderList &list, std::size_t index, std::vector<LoaderMenuItem> &items);

struct LoaderSubmenu {
  std::size_t index = 0;  // the entry of the list
  int position = 0;       // in the External Loader menu, where the Add item is 0
  std::string title;      // the loader's DeviceName
  std::vector<LoaderMenuItem> items;  // without the closing pair
};

struct ExternalLoaderMenuPlan {
  std::vector<LoaderSubmenu> submenus;
  bool closeItem = false;  // "Close external memory grid" at the end
  // How many positions the removal walks back from: one more than the index of the last entry
  // with a submenu (1 when none has one), or 0 with no stored selection.
  int externalMenuCount = 0;
};

// The submenus for the stored count of loaders (the list can be shorter: entries without a
// StorageInfo were skipped).
ExternalLoaderMenuPlan PlanExternalLoaderMenu(int storedCount, const ExternalLoaderList &list);
