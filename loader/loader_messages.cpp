#include "loader/loader_messages.h"

const char *LoaderErrorMessage(int number) {
  switch (number) {
    case 1: return "No elf loader found for this operation.";
    case 2:
      return "More than one elf loader can be used for this operation.\nPlease Check only the corresponding one from "
             "the Add External Loader menu.";
    case 3: return "The elf loader file is not accessible.";
    case 4: return "The structure <<StorageInfo>> in the elf loader could not be found. ";
    case 5:
      return "Elf Loader could not be transfered to device.\nChange 'Target/Settings/Connetion' mode to <<Connect "
             "Under Reset>> and Try again.";
    case 6: return "Some mandatory functions are missing in the elf loader.";
    case 7: return "The elf loader is not an executable elf file.";
    case 8: return "The elf loader is not compatible with the ARM architecture.";
    case 9: return "The elf loader is bigger than the RAM size.";
    case 10:
      return "Can't get MCU info.\nChange 'Target/Settings/Connetion' mode to <<Connect Under Reset>> and Try again.";
    case 11: return "The elf loader Init function fails.";
    case 12: return "The elf loader Mass Erase function fails.";
    case 13: return "The elf loader Sector Erase function fails.";
    case 14: return "The elf loader Program function fails.";
    case 15: return "The elf loader Read function fails.";
    case 16: return "The elf loader Erase Bank 1 function fails.";
    case 17: return "The elf loader Erase Bank 2 function fails.";
    default: return "Unexpected error";
  }
}

bool LoaderErrorHasBox(int number) { return number < 11 || number > 17; }
