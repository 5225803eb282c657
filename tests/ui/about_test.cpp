// The About box: versions read from the files beside the program, and "Not found" for a missing one.
#include <gtest/gtest.h>

#include <QLabel>
#include <fstream>

#include "tests/support/temp_folder.h"
#include "ui/about_dialog.h"
#include "ui/file_versions.h"

namespace {

TEST(About, TextsOfEachVersion) {
  // The arguments are program, tool and driver, in that order. The short program text drops the
  // fourth number, the full one keeps it.
  const AboutTexts t = MakeAboutTexts(FileVersion{2, 5, 0, 7}, FileVersion{1, 0, 3, 0}, std::nullopt);
  EXPECT_EQ(t.programShort, "Dravil   v2.5.0");
  EXPECT_EQ(t.programFull, "Dravil   v2.5.0.7");
  EXPECT_EQ(t.tool, "Vortin_CLI.exe           v1.0.3.0");
  EXPECT_EQ(t.driver, "VortinUSBDriver.dll      Not found");
  // A missing program version empties the short text altogether, while the full text says "Not
  // found".
  const AboutTexts none = MakeAboutTexts(std::nullopt, std::nullopt, FileVersion{0, 1, 0, 0});
  EXPECT_EQ(none.programShort, "");
  EXPECT_EQ(none.programFull, "Dravil   Not found");
  EXPECT_EQ(none.tool, "Vortin_CLI.exe           Not found");
  EXPECT_EQ(none.driver, "VortinUSBDriver.dll      v0.1.0.0");
}

TEST(About, VersionsComeFromTheFilesThemselves) {
  const std::filesystem::path bin = DRAVIL_BIN_DIR;
  // The build supplies three numbers; the fourth is expected to be 0 in each file built with it.
  const FileVersion built{DRAVIL_VERSION_MAJOR, DRAVIL_VERSION_MINOR, DRAVIL_VERSION_PATCH, 0};
  EXPECT_EQ(ReadFileVersion(bin / "libVortinUSBDriver.so"), built);
  EXPECT_EQ(ReadFileVersion(bin / "vortin-sim"), built);
  EXPECT_EQ(ReadFileVersion("/proc/self/exe"), built);  // this program carries the window's version

  TempFolder folder;
  EXPECT_EQ(ReadFileVersion(folder.Path() / "missing"), std::nullopt);
  // The unnamed stream is destroyed at the end of this statement, so the text is flushed and the
  // file closed before the next line reads it.
  std::ofstream(folder.Path() / "text") << "not an ELF file";
  EXPECT_EQ(ReadFileVersion(folder.Path() / "text"), std::nullopt);
  EXPECT_EQ(ReadFileVersion("/bin/true"), std::nullopt);  // an ELF file without a version section
}

TEST(About, TheBoxOpensWithWhateverIsFound) {
  // Three numbers only: the program's line shows the short form, so the driver and tool lines
  // below append ".0" for the fourth.
  const QString built = QString("v%1.%2.%3").arg(DRAVIL_VERSION_MAJOR).arg(DRAVIL_VERSION_MINOR).arg(DRAVIL_VERSION_PATCH);
  CAboutDlg beside(DRAVIL_BIN_DIR);
  EXPECT_EQ(beside.findChild<QLabel *>("ctl1279")->text(), "VortinUSBDriver.dll      " + built + ".0");
  EXPECT_EQ(beside.findChild<QLabel *>("ctl1280")->text(), "Vortin_CLI.exe           " + built + ".0");
  EXPECT_EQ(beside.findChild<QLabel *>("ctl1281")->text(), "Dravil   " + built);

  TempFolder empty;
  // A folder without either file must still give a working box, with "Not found" in both lines.
  CAboutDlg alone(empty.Path());
  EXPECT_EQ(alone.findChild<QLabel *>("ctl1279")->text(), "VortinUSBDriver.dll      Not found");
  EXPECT_EQ(alone.findChild<QLabel *>("ctl1280")->text(), "Vortin_CLI.exe           Not found");
  // show() returns at once, unlike exec(), which would wait here for someone to close the box.
  alone.show();
  EXPECT_TRUE(alone.isVisible());
}

}  // namespace
