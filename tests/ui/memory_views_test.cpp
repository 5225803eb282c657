// The memory views offscreen against the simulated board: reading the demo application in every
// width, rows brought in by scrolling, live update, a board that goes away, cell edits, and the
// Binary File view.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <cstdio>

#include "files/record_writer.h"
#include "sim/board/demo_image.h"
#include "tests/sim/driver/sim_link.h"
#include "tests/support/temp_folder.h"
#include "tests/ui/program_run.h"
#include "ui/dialogs/start_address_dialog.h"
#include "ui/grid/memory_grid_model.h"
#include "ui/grid/memory_grid_view.h"
#include "ui/ids.h"
#include "ui/window_workers.h"

namespace {

using simtest::CallSimulator;
using simtest::DriverFolder;

// Drives the real main window against a simulated probe and board, and checks what a user would
// see: cell text, titles, tabs, the log and recorded boxes. Each test starts its own ProgramRun;
// the device tests then connect through Dispatch, while the file test loads a HEX file without
// connecting. Expected flash contents are computed from the demo image, not copied into the tests.
// Work that finishes after a call returns is awaited with Qt's wait functions, which keep the
// event loop running, so checks have to come after those waits.
constexpr char kDemoBoard[] =
    "[Simulator]\nstate_dir=\ntrace=\ncontrol_socket=off\n[Board1]\ndevice=0x413\npreset=demo\n"
    "[Probe1]\nserial=SIMPROBE0000000000000001\nfirmware=V2J40S7\nboard=Board1\n";

struct MemoryViews : ::testing::Test {
  // The range the next read takes.
  void Range(ProgramRun &run, const char *address, const char *size) {
    run.window->AddressField()->setEditText(address);
    run.window->SizeField()->setText(size);
  }
  static QString Cell(ProgramRun &run, MemoryGridView *grid, std::uint64_t row, int column) {
    (void)run;
    return grid->Model()->data(grid->Model()->IndexOfGridCell(row, column), Qt::DisplayRole).toString();
  }
  static void ChooseWidth(ProgramRun &run, int item) {
    QComboBox *width = run.window->WidthField();
    width->setCurrentIndex(item);
    emit width->activated(item);
  }
  // Stores one of the built external loaders as the selection the next run restores.
  void SelectExternalLoader(const char *name) {
    const std::filesystem::path loader = std::filesystem::path(DRAVIL_BIN_DIR) / "ExternalLoader" / name;
    std::filesystem::create_directories(home.Path() / "Quarvex" / "Dravil");
    ASSERT_TRUE(CIniFile(home.Path() / "Quarvex" / "Dravil" / "Settings.ini")
                    .WriteSection("ExternalLoader", {"ElfNumber=1", "Elf1=" + loader.string()}));
  }

  TempFolder home;
  simtest::SimConfigFile sim{kDemoBoard};
};

// The flash as the demo preset leaves it: the image, then erased bytes.
std::uint8_t DemoByte(std::uint32_t offset) {
  const sim::FirmwareImage demo = sim::DemoImage(false);
  return offset < demo.size ? demo.data[offset] : 0xFF;
}

// The same number serves as buffer index and as flash offset, so this fits only a buffer that
// starts at the beginning of the flash. A range past the buffer's end makes at() throw, which
// fails the test.
bool HoldsDemo(const std::vector<std::uint8_t> &bytes, std::uint32_t from, std::uint32_t count) {
  for (std::uint32_t i = from; i < from + count; ++i) {
    if (bytes.at(i) != DemoByte(i)) return false;
  }
  return true;
}

// Builds the text of a cell from little-endian bytes: 34 12 with width 2 becomes 0x1234 and prints
// as "1234". Leading zeros pad it to two digits per byte, and a width above 4 would not fit the
// 32-bit value.
QString DemoValue(std::uint32_t offset, int width) {
  std::uint32_t value = 0;
  for (int i = 0; i < width; ++i) value |= std::uint32_t{DemoByte(offset + i)} << (8 * i);
  return QString::asprintf("%0*X", 2 * width, value);
}

TEST_F(MemoryViews, ConnectReadsTheDemoApplicationInEveryWidth) {
  ProgramRun run(home.Path());
  Range(run, "0x08000000", "0x100");
  ASSERT_TRUE(run.window->Dispatch(ids::kConnect));
  MemoryGridView *grid = run.window->DeviceGrid();
  EXPECT_TRUE(grid->isVisible());
  EXPECT_FALSE(run.window->Placeholder()->isVisible());
  // The end shown is exclusive: 0x08000000 + 0x100.
  EXPECT_EQ(run.window->DeviceTitle()->text(), "Target memory, Address range: [0x08000000 0x08000100]");
  EXPECT_EQ(run.window->Tabs()->tabText(0), "Device Memory @ 0x08000000 :");
  EXPECT_EQ(run.window->AddressField()->itemText(0), "0x08000000");

  for (int item : {0, 1, 2}) {
    ChooseWidth(run, item);
    const int width = 1 << item;
    SCOPED_TRACE(width);
    // A row covers 16 bytes in each width, giving 17, 9 and 5 columns with the ASCII column
    // counted.
    EXPECT_EQ(grid->Model()->columnCount(), 16 / width + 1);
    EXPECT_EQ(grid->Model()->rowCount(), 16);
    for (std::uint64_t row : {1, 2, 16}) {
      for (int column = 1; column <= 16 / width; ++column) {
        // In 32-bit cells, row 16 and column 4 give 15 * 16 + 3 * 4 = 252, the last word of the
        // 256-byte range.
        const std::uint32_t offset = static_cast<std::uint32_t>((row - 1) * 16 + (column - 1) * width);
        ASSERT_EQ(Cell(run, grid, row, column), DemoValue(offset, width)) << "row " << row << " column " << column;
      }
    }
    EXPECT_EQ(grid->Model()->headerData(0, Qt::Vertical, Qt::DisplayRole).toString(), "0x08000000");
  }
  EXPECT_TRUE(run.boxes.empty());
}

TEST_F(MemoryViews, ScrollingBringsFurtherRowsInOnce) {
  ProgramRun run(home.Path());
  Range(run, "0x08000000", "0x1000");
  ASSERT_TRUE(run.window->Dispatch(ids::kConnect));
  // Held by reference, so the bytes that scrolling brings in later are seen here without asking
  // for the buffer again.
  const MemoryViewBuffer &buffer = run.window->DeviceBuffer();
  ASSERT_EQ(buffer.size, 0x1000u);
  // Only the first 768 bytes are read with the range.
  EXPECT_TRUE(HoldsDemo(buffer.bytes, 0, 0x300));
  // Bytes not yet read stay 0, whereas erased flash would read as 0xFF.
  EXPECT_TRUE(std::all_of(buffer.bytes.begin() + 0x300, buffer.bytes.end(), [](std::uint8_t b) { return b == 0; }));

  MemoryGridView *grid = run.window->DeviceGrid();
  // Row 49 starts at 48 * 16 = 0x300, the first byte that was not read with the range.
  grid->ScrollToRow(49);
  QTest::qWait(50);
  const auto [first, last] = grid->VisibleRows();
  EXPECT_EQ(first, 49u);
  // The amount follows from the rows in sight, which depend on the window's height: rows 49 to 60
  // would give 13 * 16 = 208 bytes.
  const std::size_t read = (last - first + 2) * 16;
  EXPECT_TRUE(HoldsDemo(buffer.bytes, 0x300, static_cast<std::uint32_t>(read)));
  // Scrolling must fetch just that block; a reader that went on to the end of the view would fail
  // here.
  EXPECT_TRUE(std::all_of(buffer.bytes.begin() + 0x300 + read, buffer.bytes.end(), [](std::uint8_t b) { return b == 0; }));
  EXPECT_EQ(Cell(run, grid, 49, 1), DemoValue(0x300, 4));
}

TEST_F(MemoryViews, LiveUpdateMarksTheDemoCounterRedAsItChanges) {
  ProgramRun run(home.Path());
  Range(run, "0x20000000", "0x200");
  ASSERT_TRUE(run.window->Dispatch(ids::kConnect));
  MemoryGridModel *model = run.window->DeviceGrid()->Model();
  // The demo counts at RAM + 0x100: row 17, first 32-bit cell.
  const QModelIndex counter = model->IndexOfGridCell(17, 1);
  int redCounter = 0;
  // The colour is sampled inside the signal because the red mark does not outlast the next
  // painting; polling the model from outside could miss it.
  QObject::connect(model, &QAbstractItemModel::dataChanged, [&](const QModelIndex &at, const QModelIndex &) {
    const QVariant brush = model->data(at, Qt::ForegroundRole);
    if (at == counter && brush.value<QBrush>().color() == QColor(255, 0, 0)) ++redCounter;
  });
  // The connection stops the core; the demo counts once it runs again.
  ASSERT_EQ(run.context->Target().Probe().RunCore(0, 0), 0);
  ASSERT_TRUE(run.window->LiveUpdateBox()->isEnabled());
  run.window->LiveUpdateBox()->setChecked(true);
  // Two red changes are required, so that a single update after the box is ticked is not enough.
  // The wait keeps the event loop running, which the window needs to update.
  EXPECT_TRUE(QTest::qWaitFor([&] { return redCounter >= 2; }, 10000));
  EXPECT_EQ(run.window->CoreText()->text(), " Core State : Running");
  // Drawn red once: the mark is gone after the next painting.
  run.window->DeviceGrid()->viewport()->repaint();
  EXPECT_NE(model->data(model->IndexOfGridCell(1, 1), Qt::ForegroundRole).value<QBrush>().color(), QColor(255, 0, 0));
}

TEST_F(MemoryViews, ABoardThatGoesAwayIsDisconnected) {
  ProgramRun run(home.Path());
  Range(run, "0x08000000", "0x100");
  ASSERT_TRUE(run.window->Dispatch(ids::kConnect));
  ASSERT_TRUE(run.context->Flags().connected);
  QTest::qWait(1200);  // the watch has stood back while the connection was made; now it checks
  QElapsedTimer clock;
  clock.start();
  ASSERT_EQ(CallSimulator(DriverFolder(), "VortinSim_Control", "board.detach Probe1").rfind("OK", 0), 0u);
  ASSERT_TRUE(QTest::qWaitFor([&] { return run.Logged("Connection to device is lost"); }, 10000));
  const long long lostAfter = clock.elapsed();
  ASSERT_TRUE(QTest::qWaitFor([&] { return run.Logged("Disconnected from device."); }, 10000));
  std::printf("connection lost logged after %lld ms, disconnected after %lld ms\n", lostAfter,
              static_cast<long long>(clock.elapsed()));
  const QString log = run.window->Log()->toPlainText();
  const auto lost = log.indexOf("Connection to device is lost: check power supply and debug connection.");
  const auto hint = log.indexOf(
      "If the target is in low power mode, please enable \"Debug in Low Power mode\" option from "
      "Target->settings menu.");
  ASSERT_GE(lost, 0);
  EXPECT_GT(hint, lost);
  EXPECT_GT(log.indexOf("Disconnected from device."), hint);
  EXPECT_EQ(log.count("Connection to device is lost"), 1);
  EXPECT_FALSE(run.context->Flags().connected);
  EXPECT_TRUE(run.window->Placeholder()->isVisible());
  EXPECT_EQ(run.window->Tabs()->currentIndex(), 0);
  EXPECT_TRUE(run.boxes.empty());  // a worker never raises a box
  // The window goes on: the board comes back and connects again.
  ASSERT_EQ(CallSimulator(DriverFolder(), "VortinSim_Control", "board.attach Probe1 Board1").rfind("OK", 0), 0u);
  EXPECT_TRUE(run.window->Dispatch(ids::kConnect));
  EXPECT_TRUE(run.window->DeviceGrid()->isVisible());
}

TEST_F(MemoryViews, ABoardHeldInResetIsReported) {
  ProgramRun run(home.Path());
  ASSERT_TRUE(run.window->Dispatch(ids::kConnect));
  ASSERT_EQ(CallSimulator(DriverFolder(), "VortinSim_Control", "set Board1 external_reset 1").rfind("OK", 0), 0u);
  EXPECT_EQ(run.window->ReadMemoryView(), 2);
  // Reset is released before the ASSERT below, which on failure leaves the test at once and would
  // skip this call.
  CallSimulator(DriverFolder(), "VortinSim_Control", "set Board1 external_reset 0");
  ASSERT_FALSE(run.boxes.empty());
  EXPECT_EQ(run.boxes.back().text, "Can not connect to device: MCU is kept under Reset!");
  EXPECT_FALSE(run.context->Flags().connected);
  EXPECT_TRUE(run.window->Placeholder()->isVisible());
}

TEST_F(MemoryViews, EditedDeviceCellsWriteRamAndFlashAndRefuseWhatDoesNotFit) {
  ProgramRun run(home.Path(), DRAVIL_BIN_DIR);
  Range(run, "0x20000000", "0x100");
  ASSERT_TRUE(run.window->Dispatch(ids::kConnect));
  MemoryGridView *grid = run.window->DeviceGrid();
  VortinDBG &target = run.context->Target();

  ChooseWidth(run, 0);
  emit grid->cellEdited(1, 5, "1FF");
  QTest::qWait(20);
  ASSERT_EQ(run.boxes.size(), 1u);
  EXPECT_EQ(run.boxes[0].text, "Value must be between 0x00 and 0xFF !");
  EXPECT_EQ(run.boxes[0].caption, "Data write");

  ChooseWidth(run, 2);
  emit grid->cellEdited(1, 2, "CAFE1234");
  QTest::qWait(20);
  EXPECT_EQ(target.ReadTargetWord(0x20000004), 0xCAFE1234u);
  EXPECT_EQ(Cell(run, grid, 1, 2), "CAFE1234");
  EXPECT_EQ(grid->currentIndex(), grid->Model()->IndexOfGridCell(1, 2));

  // Flash goes through the flash loader; the rest of the sector keeps its bytes.
  Range(run, "0x08000000", "0x100");
  ASSERT_EQ(run.window->ReadMemoryView(), 0);
  const std::uint32_t next = target.ReadTargetWord(0x08000004);
  const std::size_t boxes = run.boxes.size();
  emit grid->cellEdited(1, 1, "12345678");
  QTest::qWait(20);
  EXPECT_EQ(run.boxes.size(), boxes);
  EXPECT_EQ(target.ReadTargetWord(0x08000000), 0x12345678u);
  EXPECT_EQ(target.ReadTargetWord(0x08000004), next);
  EXPECT_EQ(Cell(run, grid, 1, 1), "12345678");
}

// A HEX file of two segments: 18 bytes at 0x08000000 and 16 at 0x08001000.
std::filesystem::path TwoSegmentFile(const std::filesystem::path &folder) {
  // The 18 bytes fill one row and two bytes of the next, which gives the test a partly filled
  // cell, and the distance to the second segment gives it a gap in the addresses.
  std::vector<_DataSegment> segments(2);
  segments[0].start = 0x08000000;
  segments[0].size = 18;
  for (int i = 0; i < 18; ++i) segments[0].data.push_back(static_cast<std::uint8_t>(i));
  segments[1].start = 0x08001000;
  segments[1].size = 16;
  segments[1].data.assign(16, 0xFF);
  const std::filesystem::path path = folder / "two.hex";
  // EXPECT is used because ASSERT returns without a value, which does not compile in a function
  // that returns a path.
  EXPECT_EQ(WriteRecordFile(path, segments.data(), segments.size()), 1);
  return path;
}

TEST_F(MemoryViews, TheFileViewEditsTheFileAndGoesToItsAddresses) {
  ProgramRun run(home.Path());
  ASSERT_TRUE(run.window->LoadFile(TwoSegmentFile(home.Path())));
  MemoryGridView *grid = run.window->FileGrid();
  EXPECT_EQ(run.window->View(), CurrentView::kFile);
  EXPECT_TRUE(grid->isVisible());
  EXPECT_EQ(run.window->Tabs()->tabText(1), "File : two.hex");
  EXPECT_EQ(run.window->FileTitle()->text(), "[two.hex], Address range: [0x08000000 0x08001010]");
  EXPECT_EQ(grid->Model()->rowCount(), 3);
  EXPECT_EQ(grid->Model()->headerData(2, Qt::Vertical, Qt::DisplayRole).toString(), "0x08001000");

  // Row 2 holds the last two bytes of the first segment in its first 32-bit cell.
  EXPECT_EQ(Cell(run, grid, 2, 1), "1110");
  emit grid->cellEdited(2, 1, "12345");
  QTest::qWait(20);
  EXPECT_TRUE(run.Logged("Cursor is out of file!"));
  EXPECT_EQ(run.window->Tabs()->tabText(1), "File : two.hex");
  emit grid->cellEdited(2, 1, "1234");
  QTest::qWait(20);
  EXPECT_EQ(Cell(run, grid, 2, 1), "1234");
  EXPECT_EQ(run.context->LoadedFile().Segments()[0].data[16], 0x34);
  EXPECT_EQ(run.context->LoadedFile().Segments()[0].data[17], 0x12);
  EXPECT_EQ(run.window->Tabs()->tabText(1), "File : two.hex*");
  emit grid->cellEdited(2, 2, "0");  // past the segment's end: nothing happens
  QTest::qWait(20);
  EXPECT_EQ(Cell(run, grid, 2, 2), "");

  // Enter goes to an address through the segments; one in the gap is out of range.
  run.window->AddressField()->setEditText("0x08001008");
  ASSERT_TRUE(run.window->Dispatch(ids::kRead));
  EXPECT_EQ(grid->currentIndex(), grid->Model()->IndexOfGridCell(3, 3));
  EXPECT_EQ(run.window->AddressField()->itemText(0), "0x08001008");
  run.window->AddressField()->setEditText("0x08000800");
  run.window->Dispatch(ids::kRead);
  ASSERT_FALSE(run.boxes.empty());
  EXPECT_EQ(run.boxes.back().text, "Address out of range.");

  // A width change shows the file again in the new width.
  ChooseWidth(run, 0);
  EXPECT_EQ(grid->Model()->columnCount(), 17);
  EXPECT_EQ(Cell(run, grid, 2, 1), "34");
}

TEST_F(MemoryViews, RepeatedConnectReadLiveUpdateAndDisconnect) {
  ProgramRun run(home.Path());
  Range(run, "0x20000000", "0x2000");
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(run.window->Dispatch(ids::kConnect));
    run.window->LiveUpdateBox()->setChecked(true);
    // The range has 512 rows, and the rounds go to rows 100, 140, 180 and 220. These lie beyond
    // the 48 rows read with the range, so each round needs further reading while live update is
    // on.
    run.window->DeviceGrid()->ScrollToRow(100 + round * 40);
    QTest::qWait(400);
    // Live update is left ticked, so the disconnect has to cope with periodic reading that is
    // still switched on.
    ASSERT_TRUE(run.window->Dispatch(ids::kDisconnect));
    EXPECT_FALSE(run.context->Flags().connected);
  }
  EXPECT_TRUE(run.boxes.empty());
}

// A selected loader whose memory starts at 0 claims device reads below its size: the view shows
// the serial flash, read through its loader, the first rows at once and the others on scrolling.
TEST_F(MemoryViews, ASerialFlashAtAddressZeroIsReadThroughItsLoader) {
  SelectExternalLoader("SimBoard_SerialFlash.qxldr");
  ProgramRun run(home.Path());
  ASSERT_EQ(run.context->ExternalLoaders().Size(), 1u);
  Range(run, "0x08000000", "0x100");
  ASSERT_TRUE(run.window->Dispatch(ids::kConnect));

  std::vector<std::uint8_t> bytes(0x1000);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + (i >> 8));
  LoaderEngine &engine = run.context->Loader();
  ASSERT_EQ(engine.RunSectorErase(0x1000, 0x1FFF, false, {}), status::kOk);
  ASSERT_EQ(engine.WriteThroughLoader(0x1000, 0x1000, bytes.data(), false, false, {}), status::kOk);

  Range(run, "0x00001000", "0x1000");
  ASSERT_EQ(run.window->ReadMemoryView(), 0);
  EXPECT_TRUE(run.Logged("The memory zone [0x00001000 0x00002000] is read using external loader "
                          "Serial flash, simulated board's external bus  "));
  EXPECT_EQ(run.window->Tabs()->tabText(0), "External Memory @ 0x00001000 :");
  const MemoryViewBuffer &buffer = run.window->DeviceBuffer();
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + 0x300, buffer.bytes.begin()));
  MemoryGridView *grid = run.window->DeviceGrid();
  ChooseWidth(run, 0);
  EXPECT_EQ(Cell(run, grid, 1, 2), QString::asprintf("%02X", bytes[1]));

  grid->ScrollToRow(100);
  QTest::qWait(50);
  const auto [first, last] = grid->VisibleRows();
  const std::size_t from = (first - 1) * 16, read = (last - first + 2) * 16;
  EXPECT_TRUE(std::equal(bytes.begin() + from, bytes.begin() + from + read, buffer.bytes.begin() + from));
  EXPECT_EQ(Cell(run, grid, 100, 1), QString::asprintf("%02X", bytes[99 * 16]));
  EXPECT_TRUE(run.boxes.empty());
}

// An address in an external memory window goes through the selected loader that holds it; with
// none, the read fails with the loader message and its box.
TEST_F(MemoryViews, AnExternalWindowIsReadThroughTheLoaderThatHoldsIt) {
  SelectExternalLoader("SimBoard_SerialNOR.qxldr");
  ProgramRun run(home.Path());
  Range(run, "0x08000000", "0x100");
  ASSERT_TRUE(run.window->Dispatch(ids::kConnect));
  const std::vector<std::uint8_t> bytes = {1, 2, 3, 4, 5, 6, 7, 8};
  LoaderEngine &engine = run.context->Loader();
  ASSERT_EQ(engine.RunSectorErase(0x90000000, 0x90000000, false, {}), status::kOk);
  ASSERT_EQ(engine.WriteThroughLoader(0x90000000, 8, bytes.data(), false, false, {}), status::kOk);

  Range(run, "0x90000000", "0x100");
  ASSERT_EQ(run.window->ReadMemoryView(), 0);
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), run.window->DeviceBuffer().bytes.begin()));
  EXPECT_EQ(run.window->Tabs()->tabText(0), "Device Memory @ 0x90000000 :");
  EXPECT_TRUE(run.boxes.empty());

  Range(run, "0x60000000", "0x100");
  EXPECT_EQ(run.window->ReadMemoryView(), 4);
  ASSERT_EQ(run.boxes.size(), 1u);
  EXPECT_EQ(run.boxes[0].text, "No elf loader found for this operation.");
  EXPECT_TRUE(run.Logged("Can not read memory!"));
}

// A board at read-out protection level 1 refuses the flash to the debugger: the read fails with
// the message that says why, and its box.
TEST(MemoryViewsProtected, AProtectedFlashSaysToDisableTheProtection) {
  TempFolder home;
  simtest::SimConfigFile sim{
      "[Simulator]\nstate_dir=\ntrace=\ncontrol_socket=off\n[Board1]\ndevice=0x413\npreset=demo\noption.rdp=1\n"
      "[Probe1]\nserial=SIMPROBE0000000000000001\nfirmware=V2J40S7\nboard=Board1\n"};
  ProgramRun run(home.Path());
  run.window->AddressField()->setEditText("0x08000000");
  run.window->SizeField()->setText("0x100");
  EXPECT_TRUE(run.window->Dispatch(ids::kConnect));
  ASSERT_EQ(run.boxes.size(), 1u);
  EXPECT_EQ(run.boxes[0].text, "Can not read memory!\nDisable Read Out Protection and retry.");
  EXPECT_EQ(run.window->DeviceTitle()->text(), "Device Memory not accessible.");
}

// Saving device memory of which only the first rows were read reads the whole range first.
TEST_F(MemoryViews, SavingDeviceMemoryReadsTheWholeRangeFirst) {
  ProgramRun run(home.Path());
  Range(run, "0x08000000", "0x1000");
  ASSERT_TRUE(run.window->Dispatch(ids::kConnect));
  ASSERT_EQ(run.window->DeviceBuffer().size, 0x1000u);
  const std::filesystem::path target = home.Path() / "device.bin";
  run.window->askSavePath = [&] { return std::optional(target); };
  Range(run, "0x20000000", "0x10");  // fields that differ from what the view shows
  ASSERT_TRUE(run.window->Dispatch(ids::kDeviceTabSave));
  const std::string saved = ReadFile(target);
  ASSERT_EQ(saved.size(), 0x1000u);
  for (std::uint32_t i = 0; i < 0x1000; ++i) ASSERT_EQ(static_cast<std::uint8_t>(saved[i]), DemoByte(i)) << i;
  EXPECT_TRUE(run.Logged(("File saved as " + target.string()).c_str()));
}

// Device memory against a HEX file of the demo's first 0x100 bytes with two of them changed:
// exactly their cells are marked, and the first difference is named.
TEST_F(MemoryViews, DeviceAgainstFileMarksExactlyTheDifferingCells) {
  ProgramRun run(home.Path());
  Range(run, "0x08000000", "0x100");
  ASSERT_TRUE(run.window->Dispatch(ids::kConnect));
  _DataSegment segment;
  segment.start = 0x08000000;
  segment.size = 0x100;
  for (std::uint32_t i = 0; i < 0x100; ++i) segment.data.push_back(DemoByte(i));
  segment.data[0x10] ^= 0xFF;
  segment.data[0x85] ^= 0x01;
  const std::filesystem::path hex = home.Path() / "demo.hex";
  ASSERT_EQ(WriteRecordFile(hex, &segment, 1), 1);
  ASSERT_TRUE(run.window->OpenFile(hex, false));
  ChooseWidth(run, 2);  // 32 bits
  ASSERT_TRUE(run.window->Dispatch(ids::kCompareDeviceWithFile));

  ASSERT_NE(run.window->ComparisonTab(), 0);
  EXPECT_EQ(run.window->Tabs()->tabText(run.window->ComparisonTab()), "Comparison: Device Memory Vs [demo.hex]");
  EXPECT_EQ(run.window->View(), CurrentView::kComparison);
  EXPECT_TRUE(run.window->DeviceGrid()->isVisible());
  EXPECT_TRUE(run.window->FileGrid()->isVisible());
  EXPECT_EQ(run.window->DeviceTitle()->text(), "Target memory, Address range: [0x08000000 0x08000100]");
  MemoryGridModel *file = run.window->FileGrid()->Model();
  int marked = 0;
  for (std::uint64_t row = 1; row <= 16; ++row) {
    for (int column = 1; column <= 4; ++column) {
      const bool differs = (row == 2 && column == 1) || (row == 9 && column == 2);
      EXPECT_EQ(file->MarkOf(row, column).has_value(), differs) << row << " " << column;
      marked += file->MarkOf(row, column).has_value();
    }
  }
  EXPECT_EQ(marked, 2);
  ASSERT_EQ(run.boxes.size(), 1u);
  EXPECT_EQ(run.boxes[0].text, "1st difference found @: 0x08000010\nAll the different data blocks are red colored.");

  // Disconnecting ends it, as closing the file would.
  ASSERT_TRUE(run.window->Dispatch(ids::kDisconnect));
  EXPECT_EQ(run.window->ComparisonTab(), 0);
  EXPECT_EQ(run.window->Tabs()->count(), 2);
}

// A file of two segments is read segment by segment and laid out the same on both sides; a raw
// file is compared at the start address asked for.
TEST_F(MemoryViews, SegmentsAndRawFilesAreComparedWhereTheyLie) {
  ProgramRun run(home.Path());
  Range(run, "0x08000000", "0x100");
  ASSERT_TRUE(run.window->Dispatch(ids::kConnect));
  std::vector<_DataSegment> segments(2);
  for (int s = 0; s < 2; ++s) {
    segments[s].start = 0x08000000 + 0x100 * s;
    segments[s].size = 16;
    for (std::uint32_t i = 0; i < 16; ++i) segments[s].data.push_back(DemoByte(0x100 * s + i));
  }
  segments[1].data[4] ^= 0x80;
  const std::filesystem::path hex = home.Path() / "two.hex";
  ASSERT_EQ(WriteRecordFile(hex, segments.data(), 2), 1);
  ASSERT_TRUE(run.window->OpenFile(hex, false));
  ChooseWidth(run, 2);
  ASSERT_TRUE(run.window->Dispatch(ids::kCompareDeviceWithFile));
  EXPECT_EQ(run.window->DeviceBuffer().size, 32u);  // the two ranges packed
  EXPECT_EQ(run.window->FileGrid()->Model()->MarkOf(2, 2), CellMark::kDiffers);
  ASSERT_EQ(run.boxes.size(), 1u);
  EXPECT_EQ(run.boxes[0].text, "1st difference found @: 0x08000104\nAll the different data blocks are red colored.");

  // The demo's first 64 bytes as a raw file, compared at 0x08000000: the same.
  std::string raw;
  for (std::uint32_t i = 0; i < 64; ++i) raw.push_back(static_cast<char>(DemoByte(i)));
  ASSERT_TRUE(run.window->OpenFile(WriteFile(home.Path() / "raw.bin", raw), false));
  QTimer::singleShot(0, [&] { run.window->StartAddressDialog()->accept(); });
  ASSERT_TRUE(run.window->Dispatch(ids::kCompareDeviceWithFile));
  ASSERT_EQ(run.boxes.size(), 2u);
  EXPECT_EQ(run.boxes[1].text, "No difference found.\n This file is already downloaded.");
}

}  // namespace
