// The external loader selection without a window: the list restored from the settings, the
// submenus it gives, the dialog's rows and ticks, and what confirm and cancel store.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "loader/external_loader_list.h"
#include "loader/external_loader_menu.h"
#include "loader/loader_choice.h"
#include "tests/support/scripted_user_interface.h"
#include "tests/support/temp_folder.h"

// Items print as their command and caption when a comparison fails.
void PrintTo(const LoaderMenuItem &item, std::ostream *out) { *out << "{" << item.command << ", " << item.caption << "}"; }

namespace {

namespace fs = std::filesystem;
// Globals in one source file are initialised from top to bottom, so this path has to stay above
// the loader strings that are built from it while the program starts.
const fs::path kLoaders = fs::path(DRAVIL_BIN_DIR) / "ExternalLoader";
const fs::path kBroken = DRAVIL_BROKEN_LOADER_DIR;

std::string Loader(const char *name) { return (kLoaders / name).string(); }
const std::string kNor = Loader("SimBoard_NOR.qxldr");
const std::string kNor450 = Loader("SimBoard_NOR_0x450.qxldr");  // the same memory, so the same start
const std::string kSerialFlash = Loader("SimBoard_SerialFlash.qxldr");
const std::string kEeprom = Loader("SimBoard_EEPROM.qxldr");
const std::string kSdram = Loader("SimBoard_SDRAM.qxldr");
const std::string kNoStorageInfo = (kBroken / "no_storage_info.qxldr").string();

// Every test gets a fresh copy of this fixture, and with it a settings file in its own temporary
// folder. The folder is declared first because the path of the settings file is taken from it;
// members are built in this order and destroyed in reverse.
struct Selection : ::testing::Test {
  TempFolder folder;
  CIniFile ini{folder / "Settings.ini"};
  ScriptedUserInterface ui;
  ExternalLoaderList list;

  // The ASSERT inside only leaves this helper when the write fails. The calling test is marked as
  // failed but runs on with whatever the settings held before.
  void Store(const std::vector<std::string> &paths) {
    ASSERT_TRUE(ini.WriteSection(external_loader::kSection, external_loader::SelectionLines(paths)));
  }
  // Gives the paths in list order, so the comparisons in the tests check the order of the loaders
  // as well as which ones are there.
  std::vector<std::string> ListedPaths() const {
    std::vector<std::string> paths;
    for (const PRECHARGED_LOADER &entry : list.Entries()) paths.push_back(entry.path.string());
    return paths;
  }
};

// A file that opens but has no StorageInfo is left out of the list without a word, and the
// settings are not rewritten. List index and stored number then drift apart: Elf1 is entry 0, but
// Elf3 is entry 1.
TEST_F(Selection, RestoreSkipsAFileWithoutStorageInfoAndKeepsItStored) {
  Store({kNor, kNoStorageInfo, kSerialFlash});
  EXPECT_TRUE(list.RestoreExternalLoaders(ini, ui));
  EXPECT_EQ(ListedPaths(), (std::vector<std::string>{kNor, kSerialFlash}));
  EXPECT_EQ(list.At(0).storage_info.start_address, 0x60000000u);
  EXPECT_EQ(ini.GetString("ExternalLoader", "Elf2", ""), kNoStorageInfo);
  EXPECT_EQ(ini.GetInt("ExternalLoader", "ElfNumber", -1), 3);
  EXPECT_TRUE(ui.Boxes().empty());
  EXPECT_TRUE(ui.Lines().empty());
}

// One path that cannot be opened costs the whole selection, including the good loader stored
// before it. The restore still returns true: the false result is not used for this case, and the
// user gets a warning line instead of a box.
TEST_F(Selection, AStoredFileThatCannotBeOpenedForgetsTheWholeSelectionAndSaysSo) {
  const std::string gone = (folder / "gone.qxldr").string();
  Store({kNor, gone, kSerialFlash});
  ini.WriteString("Settings", "Port", "SWD");
  EXPECT_TRUE(list.RestoreExternalLoaders(ini, ui));
  EXPECT_TRUE(list.Empty());
  // Find is used because the keys must be absent, not merely hold an empty or zero value.
  // Confirming a choice with no ticks is different: that stores ElfNumber as 0.
  EXPECT_FALSE(ini.Read().Find("ExternalLoader", "ElfNumber"));
  EXPECT_FALSE(ini.Read().Find("ExternalLoader", "Elf1"));
  EXPECT_EQ(ini.GetString("Settings", "Port", ""), "SWD");  // the rest of the file stays
  ASSERT_EQ(ui.Lines().size(), 1u);
  EXPECT_EQ(ui.Lines()[0].text, ForgottenSelectionLine(gone));
  EXPECT_EQ(ui.Lines()[0].kind, log_kind::kWarning);
  EXPECT_TRUE(ui.Boxes().empty());
}

// The SDRAM loader stands between the two that share 0x60000000, so comparing only neighbouring
// entries would miss the clash. The refusal shows in the return value and the box; the list still
// holds all three.
TEST_F(Selection, TwoLoadersAtOneAddressAreRefusedAndBothKept) {
  Store({kNor, kSdram, kNor450});
  EXPECT_FALSE(list.RestoreExternalLoaders(ini, ui));
  EXPECT_EQ(ListedPaths(), (std::vector<std::string>{kNor, kSdram, kNor450}));
  ASSERT_EQ(ui.Boxes().size(), 1u);
  EXPECT_EQ(ui.Boxes()[0].text, "More than one loader is selected for a single address. Please uncheck one of them.");
}

// The stored count is text that may hold anything. Empty, zero, negative and non-numeric counts
// list nothing, and a count above 10 lists the first ten, so 12 and 2147483647 end the same way
// although twelve paths are stored.
TEST_F(Selection, StoredCountsThatSayNothingOrTooMuch) {
  struct Case {
    const char *count;
    std::size_t listed;
  };
  std::vector<std::string> lines;
  // Odd numbers get the SDRAM loader and even ones the EEPROM loader, so from the third entry on
  // loaders repeat.
  for (int k = 1; k <= 12; ++k) lines.push_back("Elf" + std::to_string(k) + "=" + (k % 2 ? kSdram : kEeprom));
  for (const Case c : {Case{"", 0}, Case{"0", 0}, Case{"-3", 0}, Case{"abc", 0}, Case{"2", 2}, Case{"12", 10},
                       Case{"2147483647", 10}}) {
    SCOPED_TRACE(c.count);
    std::vector<std::string> section = lines;
    section.insert(section.begin(), std::string("ElfNumber=") + c.count);
    ASSERT_TRUE(ini.WriteSection("ExternalLoader", section));
    // The result is not checked, because the repeated loaders share an address and the longer
    // selections are refused for that. Refused entries stay in the list, so its size still shows
    // how many were read.
    list.RestoreExternalLoaders(ini, ui);
    EXPECT_EQ(list.Size(), c.listed);
  }
}

TEST_F(Selection, SubmenusHoldOnlyTheFunctionsEachLoaderHas) {
  Store({kNor, kSerialFlash, kEeprom, kSdram});
  ASSERT_TRUE(list.RestoreExternalLoaders(ini, ui));
  const ExternalLoaderMenuPlan plan = PlanExternalLoaderMenu(4, list);
  using Items = std::vector<LoaderMenuItem>;
  // Each loader owns four command numbers starting at 32880 + 4 * index, in the order Mass Erase,
  // Sector Erase, Program, Read. A missing function leaves a gap instead of moving the later ones
  // up: for the EEPROM at index 2 the block starts at 32888, and without erases its first item is
  // 32888 + 2 = 32890.
  const Items expected[] = {
      {{32880, "Mass Erase"}, {32881, "Sector Erase"}, {32882, "Program"}},
      {{32884, "Mass Erase"}, {32885, "Sector Erase"}, {32886, "Program"}, {32887, "Read"}},
      {{32890, "Program"}, {32891, "Read"}},
      {},  // mapped memory: the submenu stays, empty
  };
  ASSERT_EQ(plan.submenus.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(plan.submenus[i].index, i);
    // The position in the menu is one more than the list index, so the first submenu goes to
    // position 1 and not 0.
    EXPECT_EQ(plan.submenus[i].position, static_cast<int>(i) + 1);
    EXPECT_EQ(plan.submenus[i].title, list.At(i).storage_info.device_name);
    EXPECT_EQ(plan.submenus[i].items, expected[i]);
  }
  EXPECT_EQ(plan.submenus[0].title, "NOR flash, simulated board's external bus");
  EXPECT_TRUE(plan.closeItem);
  EXPECT_EQ(plan.externalMenuCount, 4);

  Items items;
  ASSERT_TRUE(BuildLoaderMenuItems(list, 2, items));
  // This pair is part of what the builder returns for one loader, but not of the item lists in the
  // plan, which were compared above without it.
  EXPECT_EQ(items.back(), (LoaderMenuItem{0, {}}));  // the list's closing pair
  EXPECT_FALSE(BuildLoaderMenuItems(list, 4, items));
  // The vector still held the EEPROM's items from the call before, so an empty one shows that a
  // refused index also clears the output.
  EXPECT_TRUE(items.empty());
}

TEST_F(Selection, MenuPlanWithoutSelectionOrWithAFileGoneSinceTheRestore) {
  EXPECT_EQ(PlanExternalLoaderMenu(0, list).externalMenuCount, 0);
  EXPECT_FALSE(PlanExternalLoaderMenu(0, list).closeItem);

  // Stored entries without a StorageInfo leave the list shorter than the count.
  Store({kNoStorageInfo, kNoStorageInfo});
  ASSERT_TRUE(list.RestoreExternalLoaders(ini, ui));
  // The planner is given the stored count of 2 while the list is empty, so it may not index the
  // list by that count alone.
  ExternalLoaderMenuPlan plan = PlanExternalLoaderMenu(2, list);
  EXPECT_TRUE(plan.submenus.empty());
  EXPECT_TRUE(plan.closeItem);
  EXPECT_EQ(plan.externalMenuCount, 1);

  const fs::path copy = folder / "copy.qxldr";
  fs::copy_file(kNor, copy);
  Store({copy.string(), kSerialFlash});
  ASSERT_TRUE(list.RestoreExternalLoaders(ini, ui));
  // The list was restored while the file existed and keeps its entry. Only the plan drops the
  // submenu, so the planner depends on the file still being there and not just on the restored
  // list.
  fs::remove(copy);
  plan = PlanExternalLoaderMenu(2, list);
  ASSERT_EQ(plan.submenus.size(), 1u);
  EXPECT_EQ(plan.submenus[0].index, 1u);
  // The remaining submenu keeps index 1, which still fits the list, and the count is 2 although
  // there is one submenu. It must not be read as the number of submenus.
  EXPECT_EQ(plan.externalMenuCount, 2);
}

// The base fixture is built first, so the temporary folder exists when these two paths are formed.
// The loader folder itself is not created here, which lets a test look at the case where it is
// missing.
struct Choice : Selection {
  fs::path programFolder = folder / "program";
  fs::path loaderFolder = ExternalLoaderFolder(programFolder);

  // copy_file fails by exception when the target name is taken, so each name can be shipped once
  // per test.
  void Ship(const std::string &from, const char *as) {
    fs::create_directories(loaderFolder);
    fs::copy_file(from, loaderFolder / as);
  }
  std::string Shipped(const char *name) const { return (loaderFolder / name).string(); }
};

TEST_F(Choice, TheFolderListsItsLoadersWithTheirMemories) {
  EXPECT_TRUE(ListExternalLoaders(loaderFolder).empty());  // no folder
  Ship(kSerialFlash, "b_serial.qxldr");
  Ship(kNor, "A_NOR.QXLDR");
  Ship(kEeprom, "c_eeprom.Qxldr");
  Ship(kNoStorageInfo, "broken.qxldr");
  // This is a working loader under another extension, so nothing but the extension can keep it
  // out. The next file is the reverse, the right extension on contents that are no loader, and
  // after it comes a folder with a loader's name.
  Ship(kSdram, "sdram.elf");
  std::ofstream(loaderFolder / "notes.qxldr") << "not a loader";
  fs::create_directory(loaderFolder / "folder.qxldr");

  const std::vector<LoaderChoice> rows = ListExternalLoaders(loaderFolder);
  // Seven entries are in the folder and three remain. The extension is matched in any letter case,
  // and the rows come out sorted by name, not in the order they were copied.
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].path, Shipped("A_NOR.QXLDR"));
  EXPECT_EQ(rows[0].deviceName, "NOR flash, simulated board's external bus");
  EXPECT_EQ(rows[0].deviceType, "Nor Flash");
  EXPECT_EQ(rows[0].startAddress, "0x60000000");
  EXPECT_EQ(rows[0].deviceSize, "16MBytes");
  EXPECT_EQ(rows[1].path, Shipped("b_serial.qxldr"));
  EXPECT_EQ(rows[1].deviceType, "Spi Flash");
  EXPECT_EQ(rows[1].startAddress, "0x00000000");
  EXPECT_EQ(rows[2].deviceType, "I2c Eeprom");
  EXPECT_EQ(rows[2].startAddress, "0xD0000000");
  EXPECT_EQ(rows[2].deviceSize, "64KBytes");
  for (const LoaderChoice &row : rows) EXPECT_FALSE(row.ticked);
}

TEST_F(Choice, TicksFollowTheStoredPathsByteForByte) {
  Ship(kNor, "nor.qxldr");
  Ship(kSerialFlash, "serial.qxldr");
  Ship(kEeprom, "eeprom.qxldr");
  std::vector<LoaderChoice> rows = ListExternalLoaders(loaderFolder);
  ASSERT_EQ(rows.size(), 3u);  // eeprom, nor, serial
  // The filler path lies outside the shipped folder and matches no row. Index 3 is stored as Elf4
  // and index 5 as Elf6, which shows that matches are found anywhere among the first ten.
  std::vector<std::string> stored(10, kSdram);
  stored[3] = Shipped("nor.qxldr");
  stored[5] = Shipped("SERIAL.qxldr");  // another letter case
  stored.push_back(Shipped("eeprom.qxldr"));  // the eleventh is not looked at
  Store(stored);
  TickStoredLoaders(rows, ini.Read());
  EXPECT_FALSE(rows[0].ticked);
  EXPECT_TRUE(rows[1].ticked);
  EXPECT_FALSE(rows[2].ticked);
}

TEST_F(Choice, ConfirmStoresTheTicksInRowOrderAndRestores) {
  Ship(kNor, "nor.qxldr");
  Ship(kSerialFlash, "serial.qxldr");
  Ship(kEeprom, "eeprom.qxldr");
  std::vector<LoaderChoice> rows = ListExternalLoaders(loaderFolder);
  ini.WriteString("ExternalLoader", "Stale", "1");
  // The middle row stays unticked. The stored numbers must close up over it, so row 2 becomes Elf2
  // and not Elf3.
  rows[2].ticked = rows[0].ticked = true;
  EXPECT_EQ(ConfirmLoaderChoice(rows, ini, list, ui), ConfirmOutcome::kDone);
  EXPECT_EQ(ini.GetInt("ExternalLoader", "ElfNumber", -1), 2);
  EXPECT_EQ(ini.GetString("ExternalLoader", "Elf1", ""), Shipped("eeprom.qxldr"));
  EXPECT_EQ(ini.GetString("ExternalLoader", "Elf2", ""), Shipped("serial.qxldr"));
  // The confirm replaces the whole section, so keys of an earlier selection cannot survive beside
  // a smaller new count.
  EXPECT_FALSE(ini.Read().Find("ExternalLoader", "Stale"));
  EXPECT_EQ(ListedPaths(), (std::vector<std::string>{Shipped("eeprom.qxldr"), Shipped("serial.qxldr")}));

  for (LoaderChoice &row : rows) row.ticked = false;
  EXPECT_EQ(ConfirmLoaderChoice(rows, ini, list, ui), ConfirmOutcome::kDone);
  EXPECT_EQ(ini.GetInt("ExternalLoader", "ElfNumber", -1), 0);
  EXPECT_FALSE(ini.Read().Find("ExternalLoader", "Elf1"));
  EXPECT_TRUE(list.Empty());
  EXPECT_TRUE(ui.Boxes().empty());
}

// All eleven files are copies of one SDRAM loader and therefore share an address. With eleven
// ticks only the message about the number appears, so the count is checked before anything is
// stored or compared by address.
TEST_F(Choice, RefusedConfirmsKeepOrRefuseWhatIsStored) {
  const char *names[] = {"l01.qxldr", "l02.qxldr", "l03.qxldr", "l04.qxldr", "l05.qxldr", "l06.qxldr",
                         "l07.qxldr", "l08.qxldr", "l09.qxldr", "l10.qxldr", "l11.qxldr"};
  for (const char *name : names) Ship(kSdram, name);
  std::vector<LoaderChoice> rows = ListExternalLoaders(loaderFolder);
  ASSERT_EQ(rows.size(), 11u);
  Store({Shipped("l01.qxldr")});
  ASSERT_TRUE(list.RestoreExternalLoaders(ini, ui));
  const std::string before = ReadFile(ini.Path());

  // Eleven ticks: the box, and the stored selection as it was.
  for (LoaderChoice &row : rows) row.ticked = true;
  EXPECT_EQ(ConfirmLoaderChoice(rows, ini, list, ui), ConfirmOutcome::kTooMany);
  EXPECT_EQ(ReadFile(ini.Path()), before);
  EXPECT_EQ(list.Size(), 1u);
  ASSERT_EQ(ui.Boxes().size(), 1u);
  EXPECT_EQ(ui.Boxes()[0].text, "Only 10 external memory loaders can be selected at the same time!\n");

  // Two at one address: stored, refused, and cancel stays refused until one is unticked.
  rows.assign(rows.begin(), rows.begin() + 2);
  EXPECT_EQ(ConfirmLoaderChoice(rows, ini, list, ui), ConfirmOutcome::kDuplicateAddress);
  // Unlike too many ticks, a shared address is found by the restore after the selection was
  // written, so the refused pair is what the settings now hold. Cancel restores from those
  // settings and meets the same clash.
  EXPECT_EQ(ini.GetInt("ExternalLoader", "ElfNumber", -1), 2);
  EXPECT_FALSE(CancelLoaderChoice(ini, list, ui));
  // One box for the eleven ticks, one for the confirm of the pair and one for the cancel.
  EXPECT_EQ(ui.Boxes().size(), 3u);
  rows[1].ticked = false;
  EXPECT_EQ(ConfirmLoaderChoice(rows, ini, list, ui), ConfirmOutcome::kDone);
  EXPECT_TRUE(CancelLoaderChoice(ini, list, ui));
  EXPECT_EQ(list.Size(), 1u);
}

TEST_F(Choice, ASelectionThatCannotBeStoredIsSaidAndLeavesTheFileAlone) {
  // A file name the settings format cannot hold.
  Ship(kSdram, "two\nlines.qxldr");
  std::vector<LoaderChoice> rows = ListExternalLoaders(loaderFolder);
  ASSERT_EQ(rows.size(), 1u);
  rows[0].ticked = true;
  Store({kNor});
  const std::string before = ReadFile(ini.Path());
  EXPECT_EQ(ConfirmLoaderChoice(rows, ini, list, ui), ConfirmOutcome::kNotStored);
  EXPECT_EQ(ReadFile(ini.Path()), before);
  ASSERT_EQ(ui.Boxes().size(), 1u);
  EXPECT_EQ(ui.Boxes()[0].text, external_loader::kNotStoredBox);
  EXPECT_EQ(ui.Boxes()[0].icon, BoxIcon::kError);

  // A save that does not go through: the disk is full, the folder read-only.
  struct FailingSave : CIniFile {
    using CIniFile::CIniFile;
    bool BeforeReplace(const fs::path &) override { return false; }
  } failing(ini.Path());
  // Without ticks there is no path left that the format could refuse, so a failure here can only
  // come from the save itself.
  rows[0].ticked = false;
  EXPECT_EQ(ConfirmLoaderChoice(rows, failing, list, ui), ConfirmOutcome::kNotStored);
  EXPECT_EQ(ReadFile(ini.Path()), before);
  EXPECT_EQ(ui.Boxes().size(), 2u);
}

}  // namespace
