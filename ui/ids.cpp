#include "ui/ids.h"

#include <array>

namespace {

constexpr std::array kCommands = {
    CommandEntry{ids::kOpenFile, Menu::kFile, "&Open file...", "Ctrl+O"},
    CommandEntry{ids::kSaveFileAs, Menu::kFile, "&Save file as...", "Ctrl+S"},
    CommandEntry{ids::kCloseFile, Menu::kFile, "&Close file", nullptr},
    CommandEntry{0, Menu::kFile, "", nullptr},
    CommandEntry{ids::kCompareTwoFiles, Menu::kFile, "Compare two files", nullptr},
    CommandEntry{0, Menu::kFile, "", nullptr},
    CommandEntry{ids::kExit, Menu::kFile, "E&xit", nullptr},

    CommandEntry{ids::kCut, Menu::kEdit, "Cu&t", nullptr},
    CommandEntry{ids::kCopy, Menu::kEdit, "&Copy", nullptr},
    CommandEntry{ids::kPaste, Menu::kEdit, "&Paste", nullptr},
    CommandEntry{ids::kDelete, Menu::kEdit, "&Delete", nullptr},
    CommandEntry{0, Menu::kEdit, "", nullptr},
    CommandEntry{ids::kFindData, Menu::kEdit, "&Find data...", "Ctrl+F"},
    CommandEntry{ids::kFillMemory, Menu::kEdit, "Fill &memory...", "Ctrl+M"},
    CommandEntry{ids::kFindNext, Menu::kNone, "Find next", "F3"},

    CommandEntry{ids::kDeviceMemoryView, Menu::kView, "&Device Memory", nullptr},
    CommandEntry{ids::kBinaryFileView, Menu::kView, "&Binary File", nullptr},
    CommandEntry{ids::kExternalMemoryView, Menu::kView, "&External memory", nullptr},

    CommandEntry{ids::kConnect, Menu::kTarget, "&Connect", nullptr},
    CommandEntry{ids::kDisconnect, Menu::kTarget, "&Disconnect", "Ctrl+D"},
    CommandEntry{0, Menu::kTarget, "", nullptr},
    CommandEntry{ids::kEraseChip, Menu::kTarget, "&Erase chip", "Ctrl+E"},
    CommandEntry{ids::kEraseBank1, Menu::kTarget, "Erase Bank1", nullptr},
    CommandEntry{ids::kEraseBank2, Menu::kTarget, "Erase Bank2", nullptr},
    CommandEntry{ids::kEraseSectors, Menu::kTarget, "Erase &sectors...", nullptr},
    CommandEntry{0, Menu::kTarget, "", nullptr},
    CommandEntry{ids::kProgram, Menu::kTarget, "&Program...", nullptr},
    CommandEntry{ids::kProgramAndVerify, Menu::kTarget, "Program && &Verify...", "Ctrl+P"},
    CommandEntry{ids::kBlankCheck, Menu::kTarget, "&Blank check", nullptr},
    CommandEntry{ids::kMemoryChecksum, Menu::kTarget, "Memory chec&ksum", nullptr},
    CommandEntry{ids::kCompareDeviceWithFile, Menu::kTarget, "Compare device memory with a file", nullptr},
    CommandEntry{0, Menu::kTarget, "", nullptr},
    CommandEntry{ids::kOptionBytes, Menu::kTarget, "&Option Bytes...", "Ctrl+B"},
    CommandEntry{ids::kMcuCore, Menu::kTarget, "&MCU Core...", nullptr},
    CommandEntry{ids::kAutomaticMode, Menu::kTarget, "&Automatic Mode...", nullptr},
    CommandEntry{0, Menu::kTarget, "", nullptr},
    CommandEntry{ids::kSettings, Menu::kTarget, "Se&ttings...", "Ctrl+Shift+S"},

    CommandEntry{ids::kFirmwareUpdate, Menu::kProbe, "&Firmware update", nullptr},
    CommandEntry{ids::kSwvViewer, Menu::kProbe, "&Printf via SWO viewer", nullptr},

    CommandEntry{ids::kAddExternalLoader, Menu::kExternalLoader, "&Add External Loader...", nullptr},
    CommandEntry{ids::kCloseExternalGrid, Menu::kExternalLoader, "&Close external memory grid", nullptr},

    CommandEntry{ids::kProgramManual, Menu::kHelp, "&Dravil user manual", nullptr},
    CommandEntry{ids::kProbeManual, Menu::kHelp, "&Vortin user manual", nullptr},
    CommandEntry{ids::kProbeV2Manual, Menu::kHelp, "Vortin/V&2 user manual", nullptr},
    CommandEntry{0, Menu::kHelp, "", nullptr},
    CommandEntry{ids::kAbout, Menu::kHelp, "&About Dravil...", nullptr},
    CommandEntry{ids::kHelp, Menu::kNone, "Help", "F1"},

    CommandEntry{ids::kDeviceTabConnect, Menu::kDeviceTab, "Connect", nullptr},
    CommandEntry{ids::kDeviceTabDisconnect, Menu::kDeviceTab, "Disconnect", nullptr},
    CommandEntry{ids::kDeviceTabSave, Menu::kDeviceTab, "Save to file", nullptr},
    CommandEntry{ids::kFileTabOpen, Menu::kFileTab, "Open file", nullptr},
    CommandEntry{ids::kFileTabSaveAs, Menu::kFileTab, "Save as", nullptr},
    CommandEntry{ids::kFileTabClose, Menu::kFileTab, "Close file", nullptr},
    CommandEntry{ids::kExternalTabSave, Menu::kExternalTab, "Save to file", nullptr},
    CommandEntry{ids::kExternalTabClose, Menu::kExternalTab, "Close", nullptr},

    CommandEntry{ids::kRead, Menu::kNone, "Read", nullptr},
    // No menu item: reached by its key only.
    CommandEntry{ids::kDisableAllFlashProtection, Menu::kNone, "Disable all flash protection", "Ctrl+Shift+U"},
    CommandEntry{ids::kSaveLogPanel, Menu::kNone, "Save the log panel", nullptr},
};

// Entries with id 0 have null pointers for both texts, unlike the empty string in kCommands, so a
// reader must test the id before using them. The wording is separate from the menu's: kEraseChip
// is "Full chip erase" here and "&Erase chip" there.
constexpr std::array kToolbar = {
    ToolbarEntry{ids::kOpenFile, "open", "Open a file"},
    ToolbarEntry{ids::kSaveFileAs, "save", "Save the displayed content in a file"},
    ToolbarEntry{0, nullptr, nullptr},
    ToolbarEntry{ids::kConnect, "connect", "Connect to the target"},
    ToolbarEntry{ids::kDisconnect, "disconnect", "Disconnect from the target"},
    ToolbarEntry{ids::kEraseChip, "erase", "Full chip erase"},
    ToolbarEntry{ids::kProgramAndVerify, "program", "Program and verify"},
    ToolbarEntry{0, nullptr, nullptr},
    ToolbarEntry{ids::kSettings, "settings", "Settings"},
    ToolbarEntry{ids::kSwvViewer, "swv", "Printf via SWO viewer."},
};

// Mnemonics are unique here too: "Vorti&n" uses N, as V belongs to View and T to Target. The tab
// menus and kNone have no title in this table.
constexpr std::array kMenuBar = {
    MenuEntry{Menu::kFile, "&File"},     MenuEntry{Menu::kEdit, "&Edit"},
    MenuEntry{Menu::kView, "&View"},     MenuEntry{Menu::kTarget, "&Target"},
    MenuEntry{Menu::kProbe, "Vorti&n"},  MenuEntry{Menu::kExternalLoader, "External &Loader"},
    MenuEntry{Menu::kHelp, "&Help"},
};

}  // namespace

std::span<const CommandEntry> CommandTable() { return kCommands; }

// A linear search that returns the first match, so a second entry with the same id would never be
// found. An id that isn't listed gives null.
const CommandEntry *FindCommand(int id) {
  for (const CommandEntry &c : kCommands) {
    // Id 0 is refused because several entries use it; without the test FindCommand(0) would return
    // the first of them, in the File menu.
    if (c.id == id && id != 0) return &c;
  }
  return nullptr;
}

std::span<const ToolbarEntry> ToolbarButtons() { return kToolbar; }
std::span<const MenuEntry> MenuBar() { return kMenuBar; }
