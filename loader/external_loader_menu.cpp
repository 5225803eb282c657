#include "loader/external_loader_menu.h"

#include "loader/loader_file.h"

bool BuildLoaderMenuItems(const ExternalLoaderList &list, std::size_t index, std::vector<LoaderMenuItem> &items) {
  using namespace external_loader;
  items.clear();
  if (index >= list.Size()) return false;
  LoaderFile file;
  StorageInfo info;
  if (file.Open(list.At(index).path) != 0 || file.ReadStorageInfo(info) != 0) return false;

  struct Function {
    const char *symbol;
    int item;
    const char *caption;
  };
  static constexpr Function kFunctions[] = {{"MassErase", kMassErase, "Mass Erase"},
                                            {"SectorErase", kSectorErase, "Sector Erase"},
                                            {"Write", kProgram, "Program"},
                                            {"Read", kRead, "Read"}};
  for (const Function &f : kFunctions) {
    std::uint64_t value = 0;
    if (file.FindSymbol(f.symbol, &value) == 0 && value != 0) items.push_back({Command(index, f.item), f.caption});
  }
  items.push_back({0, {}});
  return true;
}

ExternalLoaderMenuPlan PlanExternalLoaderMenu(int storedCount, const ExternalLoaderList &list) {
  ExternalLoaderMenuPlan plan;
  if (storedCount <= 0) return plan;
  int last = 0;
  std::vector<LoaderMenuItem> items;
  for (std::size_t i = 0; i < static_cast<std::size_t>(storedCount) && i < list.Size(); ++i) {
    if (!BuildLoaderMenuItems(list, i, items)) continue;
    items.pop_back();  // the closing pair
    plan.submenus.push_back({i, static_cast<int>(i) + 1, list.At(i).storage_info.device_name, items});
    last = static_cast<int>(i);
  }
  plan.externalMenuCount = last + 1;
  plan.closeItem = true;
  return plan;
}
