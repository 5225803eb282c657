/*
 * Pins down how INI text is parsed, changed and saved. The IniDocument tests stay in memory: Parse
 * builds a document, lookups and writes run against it, and Text returns the exact bytes to
 * compare. The CIniFile tests send such reads and writes through a real path in a TempFolder, then
 * look at the file and often at the folder's entries, where a leftover temporary file would show.
 * InterruptibleIniFile steps in between writing the temporary file and putting it in place, so a
 * test can refuse a save or count saves.
 */
#include "common/ini_file.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_folder.h"

namespace {

// Binary mode keeps CRLF and LF as given. The unnamed stream closes at the end of the statement,
// so the text is on disk before the caller goes on.
void WriteText(const std::filesystem::path &path, const std::string &text) {
  std::ofstream(path, std::ios::binary) << text;
}

// The iterator's order is unspecified. The callers expect a single name, so they need no sorting.
std::vector<std::string> FolderEntries(const std::filesystem::path &folder) {
  std::vector<std::string> names;
  for (const auto &entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

// A file as a user may bring it: comments, blanks around names, odd case, duplicates, junk.
constexpr const char *kUserFile =
    "; written by hand\n"
    "Orphan=before any section\n"
    "[ Settings ]\n"
    "  Address  =  0x20000000  \n"
    "ADDRESS=second is shadowed\n"
    "junk without equals sign\n"
    "[unclosed header\n"
    "=no key\n"
    "\x01\xFF\xFE binary=\x80\n"
    "empty=\n"
    "number=12ab\n"
    "negative=-7\n"
    "huge=99999999999999\n"
    "letters=ab\n"
    "\n"
    "[loopmode]\n"
    "onchipverification=1\n"
    "[SETTINGS]\n"
    "address=third\n"
    "late=found in a repeated section\n";

TEST(IniDocument, ReadsAsTheWindowsFunctionsDo) {
  const IniDocument doc = IniDocument::Parse(kUserFile);
  EXPECT_EQ(doc.GetString("settings", "address", "?"), "0x20000000");  // trimmed, first one wins
  // Section and key names match in any case.
  EXPECT_EQ(doc.GetInt("LoopMode", "OnChipVerification", 9), 1);
  // A key absent from the first [ Settings ] block is looked for in the later [SETTINGS] one,
  // while address above still came from the first.
  EXPECT_EQ(doc.GetString("Settings", "late", "?"), "found in a repeated section");
  EXPECT_EQ(doc.GetString("Settings", "Orphan", "default"), "default");  // belongs to no section
  EXPECT_EQ(doc.GetString("", "Orphan", "default"), "default");
  EXPECT_EQ(doc.GetString("Settings", "missing", "default"), "default");
  EXPECT_EQ(doc.GetString("Missing", "address", "default"), "default");
  // A key that is present with no value returns the empty text, not the default. It also shows
  // that "[unclosed header" did not end the section, as this key stands below it.
  EXPECT_EQ(doc.GetString("Settings", "empty", "default"), "");
  EXPECT_EQ(doc.GetString("Settings", "\x01\xFF\xFE binary", "?"), "\x80");

  // For numbers an empty value does count as absent and gives the default, unlike in GetString.
  EXPECT_EQ(doc.GetInt("Settings", "empty", 5), 5);
  // Reading stops at the first character that is no digit, so 12ab gives 12. By the same rule "ab"
  // below gives 0 rather than the default, because the key does have a value.
  EXPECT_EQ(doc.GetInt("Settings", "number", 5), 12);
  EXPECT_EQ(doc.GetInt("Settings", "negative", 5), -7);
  // A number too large for int is held at the limit instead of wrapping.
  EXPECT_EQ(doc.GetInt("Settings", "huge", 5), INT_MAX);
  EXPECT_EQ(doc.GetInt("Settings", "letters", 5), 0);
  EXPECT_EQ(doc.GetInt("Settings", "missing", 5), 5);
}

TEST(IniDocument, WindowsLineEndsAndByteOrderMarkReadTheSame) {
  const std::string lf = "[Settings]\nFile=/tmp/a b.hex\nsize=0x1000\n";
  std::string crlf = "\xEF\xBB\xBF";
  // Builds the same text with each LF turned into CRLF, behind the three bytes of the mark.
  for (char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);

  const IniDocument doc = IniDocument::Parse(crlf);
  // Equality here means that line ends and the mark are dropped while parsing and not remembered
  // in the document.
  EXPECT_EQ(doc, IniDocument::Parse(lf));
  EXPECT_EQ(doc.GetString("Settings", "File", "?"), "/tmp/a b.hex");
  EXPECT_EQ(doc.Text(), lf);  // rewritten with LF and no mark
}

TEST(IniDocument, StructureValues) {
  const std::array<std::uint8_t, 3> bytes = {0x12, 0xAB, 0xFF};
  IniDocument doc;
  ASSERT_TRUE(doc.WriteStruct("LoopMode", "OBVal", bytes.data(), bytes.size()));
  // Six digits of data are followed by two for the low byte of the sum, so 0x1BC leaves BC.
  EXPECT_EQ(doc.GetString("LoopMode", "OBVal", ""), "12ABFFBC");  // 0x12 + 0xAB + 0xFF = 0x1BC

  std::array<std::uint8_t, 3> read{};
  ASSERT_TRUE(doc.GetStruct("loopmode", "obval", read.data(), read.size()));
  EXPECT_EQ(read, bytes);

  struct Case {
    const char *value;
    const char *why;
  };
  // Three bytes need exactly eight digits. The wrong sum and the G have that length and must fail
  // on content; the other cases fail on length.
  const Case damaged[] = {
      {"12ABFFBD", "wrong sum"},  {"12ABFFB", "odd length"},    {"12ABFF", "sum missing"},
      {"12ABFFBC00", "too long"}, {"12AGFFBC", "not hex"},      {"", "empty"},
  };
  for (const Case &c : damaged) {
    IniDocument bad;
    bad.WriteString("LoopMode", "OBVal", c.value);
    // The preset 1, 2, 3 reveals a partial decode: the buffer may be filled only once the whole
    // value has passed its checks.
    std::array<std::uint8_t, 3> out = {1, 2, 3};
    EXPECT_FALSE(bad.GetStruct("LoopMode", "OBVal", out.data(), out.size())) << c.why;
    EXPECT_EQ(out, (std::array<std::uint8_t, 3>{1, 2, 3})) << c.why << ": buffer changed";
  }
  std::array<std::uint8_t, 3> out{};
  EXPECT_FALSE(doc.GetStruct("LoopMode", "Missing", out.data(), out.size()));
  // Lower-case digits are accepted on reading, though writing produces capitals.
  EXPECT_TRUE(IniDocument::Parse("[S]\nv=12abffbc\n").GetStruct("S", "v", out.data(), out.size()));
}

// Exact bytes after writes: what is not written stays as it was, where it was.
TEST(IniDocument, WritesKeepEverythingElse) {
  IniDocument doc = IniDocument::Parse(
      "\xEF\xBB\xBF; comment\r\n"
      "Orphan=1\r\n"
      "[Settings]\r\n"
      "  ADDRESS = 0x0\r\n"
      "junk line\r\n"
      "size=0x10\r\n"
      "; trailing comment\r\n"
      "\r\n"
      "[SWV]\r\n"
      "Port=3\r\n");
  // The matching line is rebuilt as name=value: the spelling ADDRESS stays, but the blanks around
  // it and the equals sign go.
  EXPECT_TRUE(doc.WriteString("settings", "address", "0x08000000"));  // in place, file's spelling
  // The new key lands behind size and ahead of the trailing comment and blank line, so the gap
  // before [SWV] survives.
  EXPECT_TRUE(doc.WriteString("Settings", "File", "/home/u/fw.hex"));  // after the section's last key
  EXPECT_TRUE(doc.WriteInt("swv", "SystemClk", -25));
  // A section added at the end gets a blank line in front of it, as the expected text shows.
  EXPECT_TRUE(doc.WriteString("ExternalLoader", "ElfNumber", "0"));  // a new section at the end
  EXPECT_EQ(doc.Text(),
            "; comment\n"
            "Orphan=1\n"
            "[Settings]\n"
            "ADDRESS=0x08000000\n"
            "junk line\n"
            "size=0x10\n"
            "File=/home/u/fw.hex\n"
            "; trailing comment\n"
            "\n"
            "[SWV]\n"
            "Port=3\n"
            "SystemClk=-25\n"
            "\n"
            "[ExternalLoader]\n"
            "ElfNumber=0\n");
}

TEST(IniDocument, WriteSectionReplacesEveryOccurrence) {
  IniDocument doc = IniDocument::Parse(
      "[ExternalLoader]\n"
      "ElfNumber=2\n"
      "Elf1=/a.qxldr\n"
      "\n"
      "[Settings]\n"
      "File=x\n"
      "[externalloader]\n"
      "Elf2=/b.qxldr\n");
  // The new lines take the place of the first occurrence; the second one is removed, otherwise its
  // Elf2 would still be found by a lookup. The blank line before [Settings] is kept.
  EXPECT_TRUE(doc.WriteSection("ExternalLoader", {"ElfNumber=1", "Elf1=/c.qxldr"}));
  EXPECT_EQ(doc.Text(),
            "[ExternalLoader]\n"
            "ElfNumber=1\n"
            "Elf1=/c.qxldr\n"
            "\n"
            "[Settings]\n"
            "File=x\n");
  // A section that does not exist yet is added.
  EXPECT_TRUE(doc.WriteSection("LoopMode", {"Run=1"}));
  EXPECT_EQ(doc.GetInt("LoopMode", "Run", 0), 1);

  // Deleting the section takes the blank line after it along, so [Settings] becomes the first
  // line. Deleting the last key of a section leaves its header standing.
  doc.DeleteSection("externalloader");
  doc.DeleteKey("SETTINGS", "file");
  EXPECT_EQ(doc.Text(),
            "[Settings]\n"
            "\n"
            "[LoopMode]\n"
            "Run=1\n");
}

// A value or name that would change the file's structure is refused, not written.
TEST(IniDocument, RefusesWhatTheFormatCannotHold) {
  IniDocument doc = IniDocument::Parse("[Settings]\nFile=old\n");
  // A copy to compare with at the end: a refused write must leave the document as it was, not half
  // changed.
  const IniDocument before = doc;
  // Written as it is, this value would read back as a second section with its own key.
  EXPECT_FALSE(doc.WriteString("Settings", "File", "/tmp/a\n[LoopMode]\nRun=1"));
  EXPECT_FALSE(doc.WriteString("Settings", "File", "a\rb"));
  // The bracket would end the header early, and in the next line the equals sign would cut the
  // name down to Fi.
  EXPECT_FALSE(doc.WriteString("Set]tings", "File", "x"));
  EXPECT_FALSE(doc.WriteString("Settings", "Fi=le", "x"));
  EXPECT_FALSE(doc.WriteString("Settings", "", "x"));
  // A line beginning with a bracket would be taken for a header.
  EXPECT_FALSE(doc.WriteString("Settings", "[Other]", "x"));
  // One bad line refuses the whole section, so the valid File=x before it is not applied either.
  EXPECT_FALSE(doc.WriteSection("Settings", {"File=x", "[LoopMode]"}));
  EXPECT_FALSE(doc.WriteSection("Settings", {"File=x\nRun=1"}));
  EXPECT_EQ(doc, before);

  // No length limit: long paths are kept whole.
  const std::string long_path = "/" + std::string(5000, 'p') + ".hex";
  EXPECT_TRUE(doc.WriteString("Settings", "File", long_path));
  EXPECT_EQ(IniDocument::Parse(doc.Text()).GetString("Settings", "File", ""), long_path);
}

// Lets a test stop a save just before the rename and count the saves.
class InterruptibleIniFile : public CIniFile {
 public:
  using CIniFile::CIniFile;
  // While true, each save that gets as far as BeforeReplace is made to fail.
  bool refuse = false;
  int saves = 0;
  // What the temporary file held at the latest save, successful or refused.
  std::string temporary_text;

 protected:
  // The text has to be copied here: after a rename or a refused save the temporary file is no
  // longer under its own name.
  bool BeforeReplace(const std::filesystem::path &temporary) override {
    ++saves;
    temporary_text = ReadFile(temporary);
    return !refuse;
  }
};

TEST(CIniFile, MissingFileReadsAsDefaultsAndIsCreatedByAWrite) {
  TempFolder folder;
  CIniFile ini(folder / "Settings.ini");
  EXPECT_EQ(ini.GetString("Settings", "File", "none"), "none");
  EXPECT_EQ(ini.GetInt("Settings", "data_width", 4), 4);
  // Deleting from a missing file succeeds, but must not create an empty one.
  EXPECT_TRUE(ini.DeleteSection("Settings"));  // nothing to do, nothing written
  EXPECT_FALSE(std::filesystem::exists(folder / "Settings.ini"));

  EXPECT_TRUE(ini.WriteInt("Settings", "data_width", 2));
  EXPECT_EQ(ReadFile(folder / "Settings.ini"), "[Settings]\ndata_width=2\n");
  EXPECT_EQ(ini.GetInt("SETTINGS", "DATA_WIDTH", 4), 2);
}

TEST(CIniFile, InterruptedSaveLeavesTheOldFileWhole) {
  TempFolder folder;
  const std::string old_text = "[Settings]\r\nFile=/old.hex\r\n; mine\r\n";
  WriteText(folder / "Settings.ini", old_text);
  InterruptibleIniFile ini(folder / "Settings.ini");
  ini.refuse = true;

  // The refusal has to reach the caller as a failed write.
  EXPECT_FALSE(ini.WriteString("Settings", "File", "/new.hex"));
  // The new text already has LF ends, while the file on disk checked next still has its CRLF
  // bytes.
  EXPECT_EQ(ini.temporary_text, "[Settings]\nFile=/new.hex\n; mine\n");  // the save had got that far
  EXPECT_EQ(ReadFile(folder / "Settings.ini"), old_text);
  EXPECT_EQ(FolderEntries(folder.Path()), std::vector<std::string>{"Settings.ini"});

  // The same object must be able to save again, so a failed save may leave no lasting state
  // behind.
  ini.refuse = false;
  EXPECT_TRUE(ini.WriteString("Settings", "File", "/new.hex"));
  EXPECT_EQ(ReadFile(folder / "Settings.ini"), "[Settings]\nFile=/new.hex\n; mine\n");
  EXPECT_EQ(FolderEntries(folder.Path()), std::vector<std::string>{"Settings.ini"});
}

TEST(CIniFile, UpdateWritesSeveralKeysWithOneSave) {
  TempFolder folder;
  InterruptibleIniFile ini(folder / "Settings.ini");
  // Both writes go into one document that is saved once, after the callback returns.
  EXPECT_TRUE(ini.Update([](IniDocument &doc) {
    return doc.WriteString("SWV", "Port", "1") && doc.WriteInt("SWV", "SystemClk", 25000000);
  }));
  EXPECT_EQ(ini.saves, 1);
  EXPECT_EQ(ini.GetInt("SWV", "SystemClk", 0), 25000000);

  // Writing what the file already holds does not touch it.
  EXPECT_TRUE(ini.WriteInt("SWV", "Port", 1));
  EXPECT_EQ(ini.saves, 1);

  // A refused value fails the batch but the other writes are kept.
  EXPECT_FALSE(ini.Update([](IniDocument &doc) {
    // The refused write comes first and its result is set aside. In the next line WriteInt stands
    // left of the && so that it runs even though ok is false.
    bool ok = doc.WriteString("SWV", "Port", "bad\nvalue");
    return doc.WriteInt("SWV", "Port", 2) && ok;
  }));
  EXPECT_EQ(ini.GetInt("SWV", "Port", 0), 2);
}

TEST(CIniFile, FailuresAreReturnedNotThrown) {
  TempFolder folder;
  CIniFile no_folder(folder / "missing" / "Settings.ini");
  // A write creates the file but not the folder it belongs in.
  EXPECT_FALSE(no_folder.WriteInt("Settings", "data_width", 2));
  EXPECT_FALSE(std::filesystem::exists(folder / "missing"));

  // A path that cannot be read as a file gives the defaults and is never replaced.
  std::filesystem::create_directory(folder / "Settings.ini");
  CIniFile unreadable(folder / "Settings.ini");
  EXPECT_EQ(unreadable.GetInt("Settings", "data_width", 4), 4);
  // A missing file counts as empty and may be created, but a path that exists and cannot be read
  // must refuse the write; otherwise the save would put one key in place of unknown contents.
  EXPECT_FALSE(unreadable.WriteInt("Settings", "data_width", 2));
  EXPECT_TRUE(std::filesystem::is_directory(folder / "Settings.ini"));
  EXPECT_EQ(FolderEntries(folder.Path()), std::vector<std::string>{"Settings.ini"});
}

TEST(CIniFile, ALinkedFileStaysLinked) {
  TempFolder folder;
  WriteText(folder / "real.ini", "[Settings]\nsize=0x10\n");
  // The relative target is resolved from the link's own folder, so it names the real.ini written
  // above.
  std::filesystem::create_symlink("real.ini", folder / "Settings.ini");
  CIniFile ini(folder / "Settings.ini");
  EXPECT_TRUE(ini.WriteString("Settings", "size", "0x20"));
  // Renaming the temporary file over the link would turn it into a plain file and leave real.ini
  // with the old size. The save has to replace the file that the link points to.
  EXPECT_TRUE(std::filesystem::is_symlink(folder / "Settings.ini"));
  EXPECT_EQ(ReadFile(folder / "real.ini"), "[Settings]\nsize=0x20\n");
}

// The automatic mode and the SWV viewer write their sections while the window writes its own.
TEST(CIniFile, WritesFromSeveralThreadsAreAllKept) {
  TempFolder folder;
  CIniFile ini(folder / "Settings.ini");
  constexpr int kThreads = 4;
  constexpr int kKeys = 25;
  {
    // The threads join when this vector is destroyed at the end of the block, so all writes are
    // finished before the file is read below.
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t) {
      // t is copied, because the loop changes it while the thread runs.
      threads.emplace_back([&ini, t] {
        const std::string section = "Section" + std::to_string(t);
        for (int k = 0; k < kKeys; ++k) {
          // A write changes one key but saves the whole file. Unless reading, changing and saving
          // happen as one step, two threads would start from the same text and the later save
          // would drop the other's key. Values stay distinct while k is below 100: thread 2 stores
          // 207 under Key7.
          ini.WriteInt(section, "Key" + std::to_string(k), t * 100 + k);
          ini.GetInt(section, "Key0", -1);
        }
      });
    }
  }
  const IniDocument doc = ini.Read();
  for (int t = 0; t < kThreads; ++t) {
    for (int k = 0; k < kKeys; ++k) {
      // No expected value is negative, so -1 can only mean a lost key.
      EXPECT_EQ(doc.GetInt("Section" + std::to_string(t), "Key" + std::to_string(k), -1), t * 100 + k);
    }
  }
  EXPECT_EQ(FolderEntries(folder.Path()), std::vector<std::string>{"Settings.ini"});
}

}  // namespace
