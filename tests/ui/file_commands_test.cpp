// The file commands offscreen: Open file through its dialog and without it, the lines and captions
// that follow the loaded file, a dropped file that does not load, and Close file in its three cases.
#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QTimer>
#include <QLabel>
#include <QTabBar>
#include <cstdio>
#include <fstream>

#include "session/comparison.h"
#include "tests/support/temp_folder.h"
#include "tests/ui/program_run.h"
#include "ui/dialogs/start_address_dialog.h"
#include "ui/grid/memory_grid_model.h"
#include "ui/grid/memory_grid_view.h"
#include "ui/ids.h"

namespace {

struct FileCommands : ::testing::Test {
  std::filesystem::path Write(const char *name, const std::string &text) { return WriteFile(files / name, text); }
  static QString Caption(ProgramRun &run, int id) { return run.window->ActionOf(id)->text(); }

  TempFolder home, files;
};

TEST_F(FileCommands, OpenThroughTheDialogShowsTheFileAndNamesItEverywhere) {
  ProgramRun run(home.Path());
  const std::filesystem::path hex = Write("app.hex", ":020000040800F2\r\n:0400000001020304F2\r\n:00000001FF\r\n");
  int asked = 0;
  run.window->askOpenPath = [&]() -> std::optional<std::filesystem::path> {
    ++asked;
    return asked == 1 ? std::optional(hex) : std::nullopt;
  };
  ASSERT_TRUE(run.window->Dispatch(ids::kOpenFile));
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(run.window->Tabs()->tabText(1), "File : app.hex");
  EXPECT_EQ(run.window->FileTitle()->text(), "[app.hex], Address range: [0x08000000 0x08000004]");
  EXPECT_TRUE(run.Logged("[app.hex] opened successfully."));
  EXPECT_TRUE(run.Logged("[app.hex] checksum : 0x0000000A "));
  EXPECT_EQ(Caption(run, ids::kCompareDeviceWithFile), "Compare device memory with [app.hex]");
  EXPECT_EQ(Caption(run, ids::kCompareTwoFiles), "Compare [app.hex] with another file");
  EXPECT_EQ(run.window->View(), CurrentView::kFile);

  // Ctrl+O always asks; Cancel opens nothing and keeps the file.
  ASSERT_TRUE(run.window->Dispatch(ids::kOpenFile));
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(run.window->Tabs()->tabText(1), "File : app.hex");
  // The Binary File tab's Open reopens the remembered file without asking.
  ASSERT_TRUE(run.window->Dispatch(ids::kFileTabOpen));
  EXPECT_EQ(asked, 2);
  EXPECT_TRUE(run.boxes.empty());
}

TEST_F(FileCommands, CloseUnloadsThenForgetsThenSaysThereIsNothing) {
  ProgramRun run(home.Path());
  const std::filesystem::path bin = Write("abc.bin", "abc");
  ASSERT_TRUE(run.window->OpenFile(bin, false));
  ASSERT_TRUE(run.window->Dispatch(ids::kCloseFile));
  EXPECT_EQ(run.window->Tabs()->tabText(1), "Binary File");
  EXPECT_EQ(run.window->View(), CurrentView::kDevice);
  EXPECT_EQ(Caption(run, ids::kCompareDeviceWithFile), "Compare device memory with a file");
  EXPECT_EQ(Caption(run, ids::kCompareTwoFiles), "Compare two files");
  EXPECT_EQ(run.context->Settings().file, bin.string());  // still remembered
  EXPECT_TRUE(run.Logged("Binary File closed."));

  ASSERT_TRUE(run.window->Dispatch(ids::kFileTabClose));
  EXPECT_TRUE(run.context->Settings().file.empty());
  EXPECT_TRUE(run.boxes.empty());
  ASSERT_TRUE(run.window->Dispatch(ids::kCloseFile));
  ASSERT_EQ(run.boxes.size(), 1u);
  EXPECT_EQ(run.boxes[0].text, "No Binary File loaded!");
}

TEST_F(FileCommands, ADroppedFileThatDoesNotLoadClosesTheShownOneAndIsForgotten) {
  ProgramRun run(home.Path());
  ASSERT_TRUE(run.window->OpenFile(Write("good.bin", "abc"), false));
  run.window->fileDropped(Write("broken.hex", ":zz not a record\r\n"));
  EXPECT_FALSE(run.context->LoadedFile().IsLoaded());
  EXPECT_TRUE(run.context->Settings().file.empty());
  EXPECT_EQ(run.window->Tabs()->tabText(1), "Binary File");
  EXPECT_FALSE(run.Logged("Binary File closed."));  // the failed file says why itself

  run.window->fileDropped(Write("good.s19", "S1060000616263D3\r\nS9030000FC\r\n"));
  EXPECT_EQ(run.window->Tabs()->tabText(1), "File : good.s19") << run.window->Log()->toPlainText().toStdString();
}

TEST_F(FileCommands, SavingTheFileKeepsItsSegmentsOrRefusesABinaryName) {
  ProgramRun run(home.Path());
  ASSERT_TRUE(run.window->OpenFile(Write("two.hex", ":020000040800F2\r\n:0400000001020304F2\r\n:02010000AABB98\r\n"
                                                    ":00000001FF\r\n"),
                                   false));
  std::filesystem::path target = files / "copy.s19";
  run.window->askSavePath = [&] { return std::optional(target); };
  ASSERT_TRUE(run.window->Dispatch(ids::kSaveFileAs));
  EXPECT_TRUE(run.Logged("File saved as " + target.string()));
  EXPECT_EQ(run.window->Tabs()->tabText(1), "File : copy.s19");  // the saved file is the loaded one now
  EXPECT_EQ(run.context->LoadedFile().Segments().size(), 2u);

  // Back to the HEX file, saved under a binary name: refused, nothing written.
  ASSERT_TRUE(run.window->OpenFile(files / "two.hex", false));
  target = files / "copy.bin";
  ASSERT_TRUE(run.window->Dispatch(ids::kFileTabSaveAs));
  EXPECT_FALSE(std::filesystem::exists(target));
  ASSERT_EQ(run.boxes.size(), 1u);
  EXPECT_EQ(run.boxes[0].text, "Cannot save hex/srec file to bin file");
  EXPECT_TRUE(run.Logged("Cannot save hex/srec file to bin file"));
}

TEST_F(FileCommands, ABinaryFileSavedAsRecordsAsksWhereItStarts) {
  ProgramRun run(home.Path());
  ASSERT_TRUE(run.window->OpenFile(Write("raw.bin", "abcd"), false));
  const std::filesystem::path target = files / "placed.hex";
  run.window->askSavePath = [&] { return std::optional(target); };
  QTimer::singleShot(0, [&] { run.window->StartAddressDialog()->reject(); });
  ASSERT_TRUE(run.window->Dispatch(ids::kSaveFileAs));
  EXPECT_FALSE(std::filesystem::exists(target));  // Cancel writes nothing

  QTimer::singleShot(0, [&] {
    CStartAddrDlg *dialog = run.window->StartAddressDialog();
    EXPECT_EQ(dialog->Field()->text(), "0x08000000");
    dialog->Field()->setText("0x08004000");
    dialog->accept();
  });
  ASSERT_TRUE(run.window->Dispatch(ids::kSaveFileAs));
  ASSERT_TRUE(std::filesystem::exists(target));
  EXPECT_EQ(run.context->LoadedFile().Segments().front().start, 0x08004000u);
  // The field keeps what was entered for the next time.
  ASSERT_TRUE(run.window->OpenFile(files / "raw.bin", false));
  QTimer::singleShot(0, [&] {
    EXPECT_EQ(run.window->StartAddressDialog()->Field()->text(), "0x08004000");
    run.window->StartAddressDialog()->reject();
  });
  ASSERT_TRUE(run.window->Dispatch(ids::kSaveFileAs));
}

TEST_F(FileCommands, ASaveThatCannotFinishKeepsTheOldFile) {
  ProgramRun run(home.Path());
  ASSERT_TRUE(run.window->OpenFile(Write("data.bin", "new bytes"), false));
  const std::filesystem::path old = Write("old.bin", "old bytes");
  run.window->askSavePath = [&] { return std::optional(old); };
  // Replacing is asked first; Cancel keeps the file.
  run.ui.SetBoxPresenter([&](const std::string &text, const std::string &caption, BoxIcon icon, bool question) {
    run.boxes.push_back({text, caption, icon});
    return !question;
  });
  ASSERT_TRUE(run.window->Dispatch(ids::kSaveFileAs));
  ASSERT_EQ(run.boxes.size(), 1u);
  EXPECT_EQ(run.boxes[0].text, "This file already exists. Do you want to replace it?");
  EXPECT_EQ(ReadFile(old), "old bytes");

  // Confirmed, but interrupted before the rename.
  run.ui.SetBoxPresenter([&](const std::string &text, const std::string &caption, BoxIcon icon, bool) {
    run.boxes.push_back({text, caption, icon});
    return true;
  });
  run.window->saveInterrupt = [](const std::filesystem::path &) { return false; };
  ASSERT_TRUE(run.window->Dispatch(ids::kSaveFileAs));
  EXPECT_EQ(ReadFile(old), "old bytes");
  EXPECT_TRUE(run.Logged("Unable to save \"" + old.string() + "\" !"));

  // A folder that is not there: said, and nothing made.
  run.window->saveInterrupt = nullptr;
  const std::filesystem::path nowhere = files / "missing" / "x.bin";
  run.window->askSavePath = [&] { return std::optional(nowhere); };
  ASSERT_TRUE(run.window->Dispatch(ids::kSaveFileAs));
  EXPECT_FALSE(std::filesystem::exists(files / "missing"));
  EXPECT_TRUE(run.Logged("Unable to save \"" + nowhere.string() + "\" !"));

  // No memory read and no file: nothing to save.
  run.window->CloseFile();
  run.boxes.clear();
  ASSERT_TRUE(run.window->Dispatch(ids::kSaveFileAs));
  ASSERT_EQ(run.boxes.size(), 1u);
  EXPECT_EQ(run.boxes[0].text, "No data to save.");
  EXPECT_EQ(run.boxes[0].caption, "Save file...");
}

TEST_F(FileCommands, TwoFilesAreComparedSideBySide) {
  ProgramRun run(home.Path());
  std::string bytes;
  for (int i = 0; i < 64; ++i) bytes.push_back(static_cast<char>(i * 7 + 1));
  ASSERT_TRUE(run.window->OpenFile(Write("a.bin", bytes), false));
  std::string changed = bytes;
  changed[9] = static_cast<char>(changed[9] ^ 0x40);
  const std::filesystem::path second = Write("b.bin", changed);
  run.window->askComparePath = [&] { return std::optional(second); };
  ASSERT_TRUE(run.window->Dispatch(ids::kCompareTwoFiles));

  ASSERT_NE(run.window->ComparisonTab(), 0);
  EXPECT_EQ(run.window->Tabs()->tabText(run.window->ComparisonTab()), "Comparing [a.bin] and [b.bin]:");
  EXPECT_TRUE(run.window->FileGrid()->isVisible());
  EXPECT_TRUE(run.window->SecondGrid()->isVisible());
  EXPECT_EQ(run.window->SecondTitle()->text(), "[b.bin], File size: 64 Bytes");
  EXPECT_EQ(run.window->FileGrid()->Model()->MarkOf(1, 3), CellMark::kDiffers);  // bytes 8..11 in 32 bits
  EXPECT_FALSE(run.window->FileGrid()->Model()->MarkOf(1, 1));
  EXPECT_TRUE(run.Logged("Comparison: [a.bin] with address range [0x00000000 0x00000040] Vs [b.bin] with address "
                          "range [0x00000000 0x00000040]"));
  ASSERT_EQ(run.boxes.size(), 1u);
  EXPECT_EQ(run.boxes[0].text, "1st difference found @: 0x00000008\nAll the different data blocks are red colored in [a.bin].");
  // Only looked at: no cell of either side may be edited; a selection selects its match.
  MemoryGridModel *first = run.window->FileGrid()->Model();
  EXPECT_FALSE(first->flags(first->IndexOfGridCell(1, 1)) & Qt::ItemIsEditable);
  run.window->FileGrid()->FocusCell(3, 2, false);
  EXPECT_EQ(run.window->SecondGrid()->currentIndex(), run.window->SecondGrid()->Model()->IndexOfGridCell(3, 2));

  // A comparison of two files does not involve the target: a connection's reset leaves it.
  ASSERT_TRUE(run.window->Dispatch(ids::kDisconnect));
  EXPECT_NE(run.window->ComparisonTab(), 0);
  run.boxes.clear();

  // The same content; then a second file of 0x200000 bytes, refused.
  run.boxes.clear();
  const std::filesystem::path same = Write("c.bin", bytes);
  run.window->askComparePath = [&] { return std::optional(same); };
  ASSERT_TRUE(run.window->Dispatch(ids::kCompareTwoFiles));
  ASSERT_EQ(run.boxes.size(), 1u);
  EXPECT_EQ(run.boxes[0].text, "[a.bin] and [c.bin] have the same content.");
  const std::filesystem::path big = Write("big.bin", std::string(0x200000, 'x'));
  run.window->askComparePath = [&] { return std::optional(big); };
  ASSERT_TRUE(run.window->Dispatch(ids::kCompareTwoFiles));
  EXPECT_TRUE(run.Logged("File is too big. Cannot proceed comparison"));
  EXPECT_EQ(run.boxes.size(), 1u);
  // A first file of 0x200000 bytes is refused as well.
  ASSERT_TRUE(run.window->OpenFile(big, false));
  EXPECT_EQ(run.window->ComparisonTab(), 0);  // the open ended the comparison
  run.window->askComparePath = [&] { return std::optional(same); };
  ASSERT_TRUE(run.window->Dispatch(ids::kCompareTwoFiles));
  EXPECT_EQ(run.window->ComparisonTab(), 0);
}

TEST_F(FileCommands, FilesAtDifferentAddressesSelectTheirMatchingRows) {
  ProgramRun run(home.Path());
  std::string lines = ":020000040800F2\r\n";
  // 64 bytes at 0x08000000, and 48 at 0x08000010.
  auto record = [](std::uint32_t offset, int count) {
    std::string text;
    char line[80];
    unsigned sum = static_cast<unsigned>(count) + (offset >> 8) + (offset & 0xFF);
    std::snprintf(line, sizeof line, ":%02X%04X00", count, offset);
    text = line;
    for (int i = 0; i < count; ++i) {
      std::snprintf(line, sizeof line, "%02X", 0x11);
      text += line;
      sum += 0x11;
    }
    std::snprintf(line, sizeof line, "%02X\r\n", (0x100 - (sum & 0xFF)) & 0xFF);
    return text + line;
  };
  ASSERT_TRUE(run.window->OpenFile(Write("a.hex", lines + record(0, 16) + record(16, 16) + record(32, 16) + record(48, 16) +
                                                      ":00000001FF\r\n"),
                                   false));
  const std::filesystem::path second =
      Write("b.hex", lines + record(16, 16) + record(32, 16) + record(48, 16) + ":00000001FF\r\n");
  run.window->askComparePath = [&] { return std::optional(second); };
  ASSERT_TRUE(run.window->Dispatch(ids::kCompareTwoFiles));
  ASSERT_EQ(run.boxes.size(), 1u);
  EXPECT_EQ(run.boxes[0].text, "1st difference found @: 0x08000000.");  // the first row lies only in a.hex
  EXPECT_EQ(run.window->FileGrid()->Model()->MarkOf(1, 1), CellMark::kMissing);
  // Row 3 of a.hex (0x08000020) is row 2 of b.hex, and back.
  run.window->FileGrid()->FocusCell(3, 1, false);
  EXPECT_EQ(run.window->SecondGrid()->currentIndex(), run.window->SecondGrid()->Model()->IndexOfGridCell(2, 1));
  run.window->SecondGrid()->FocusCell(1, 4, false);
  EXPECT_EQ(run.window->FileGrid()->currentIndex(), run.window->FileGrid()->Model()->IndexOfGridCell(2, 4));
}

TEST_F(FileCommands, ARememberedFileThatNoLongerReadsIsForgottenAtTheFirstOpen) {
  {
    ProgramRun run(home.Path());
    ASSERT_TRUE(run.window->OpenFile(Write("kept.bin", "abc"), false));
  }  // the path is remembered in the settings
  WriteFile(files / "kept.bin", "");  // now empty: it no longer reads
  ProgramRun run(home.Path());
  EXPECT_EQ(run.window->Tabs()->tabText(1), "File : kept.bin");  // the name only, from the settings
  run.window->ShowFileView();
  EXPECT_FALSE(run.context->LoadedFile().IsLoaded());
  EXPECT_TRUE(run.context->Settings().file.empty());
  EXPECT_EQ(run.window->View(), CurrentView::kDevice);
}

TEST_F(FileCommands, TwoFilesAtTheSizeLimitAreComparedWhole) {
  ProgramRun run(home.Path());
  std::string first(kLargestComparedFile, '\x5A');
  std::string second = first;
  second[0x12345] = 0;
  second[kLargestComparedFile - 1] = 0;  // the very last byte, a unit of its own in 32 bits
  second.resize(kLargestComparedFile - 0x10);  // and a shorter second file: the tail is missing there
  ASSERT_TRUE(run.window->OpenFile(Write("first.bin", first), false));
  const std::filesystem::path other = Write("second.bin", second);
  run.window->askComparePath = [&] { return std::optional(other); };
  ASSERT_TRUE(run.window->Dispatch(ids::kCompareTwoFiles));
  MemoryGridModel *grid = run.window->FileGrid()->Model();
  EXPECT_EQ(grid->MarkOf(0x12345 / 16 + 1, (0x12345 % 16) / 4 + 1), CellMark::kDiffers);
  // The second file ends inside the unit at 0x1FFFEC: its last byte and everything after are missing.
  const std::uint64_t tailRow = (kLargestComparedFile - 0x10) / 16 + 1;
  EXPECT_EQ(grid->MarkOf(tailRow, 4), CellMark::kMissing);
  EXPECT_EQ(grid->MarkOf(tailRow + 1, 1), CellMark::kMissing);
  EXPECT_TRUE(run.Logged("Address range [0x001FFFEF 0x001FFFFF] (purple colored) is not available in [second.bin]"));
  EXPECT_FALSE(grid->MarkOf(1, 1));
  EXPECT_TRUE(run.Logged("The sizes of the two files are different!"));
  ASSERT_EQ(run.boxes.size(), 1u);
  EXPECT_EQ(run.boxes[0].text, "1st difference found @: 0x00012344\nAll the different data blocks are red colored in [first.bin].");
}

}  // namespace
