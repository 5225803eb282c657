// The main window's memory views at full size, offscreen: a 16 MB HEX file opened into the Binary
// File view, and 1 MB of the simulated board's memory read into the Device Memory view and scrolled
// through page by page. A program of its own, run by hand:
//
//   view_bench [file|device]   (both parts when none is named)
//
// Times run from the call until the grid's viewport has painted. Peak memory is the process's
// VmHWM, reset at the start of each part and before the scrolling. The settings and the generated
// file live in a temporary home folder that is removed at the end.
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QLineEdit>
#include <QScrollBar>
#include <QStyleFactory>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include "bench/random_segments.h"
#include "common/status_code.h"
#include "files/record_writer.h"
#include "session/app_context.h"
#include "ui/grid/memory_grid_view.h"
#include "ui/ids.h"
#include "ui/main_window.h"
#include "ui/qt_user_interface.h"

namespace {

double fileMegabytes = 16.0;  // of HEX text; a second argument gives another size
constexpr std::uint32_t kDeviceAddress = 0x08000000;
constexpr std::uint32_t kDeviceBytes = 0x100000;
constexpr int kPaintTimeoutMs = 30000;

// The simulated probe and board the device part connects to; nothing is kept between runs.
constexpr char kSimConfig[] =
    "[Simulator]\nstate_dir=\ntrace=\ncontrol_socket=off\n"
    "[Probe1]\nserial=VSIM0000000000000000001A\nfirmware=V2J40S7\nboard=Board1\n"
    "[Board1]\ndevice=0x413\npreset=demo\n";

double Megabytes(double bytes) { return bytes / (1024.0 * 1024.0); }
double Ms(qint64 ns) { return ns / 1e6; }

// A field of /proc/self/status in kilobytes ("VmHWM", "VmRSS"); -1 when it is not there.
long StatusKilobytes(const char *field) {
  std::ifstream status("/proc/self/status");
  const std::string prefix = std::string(field) + ":";
  for (std::string line; std::getline(status, line);) {
    if (line.compare(0, prefix.size(), prefix) == 0) return std::strtol(line.c_str() + prefix.size(), nullptr, 10);
  }
  return -1;
}

// Sets the peak to what the process holds now, so that a part's growth is its own.
bool ResetPeak() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  clear.close();
  return !clear.fail();
}

// A temporary folder, removed with everything in it when the object goes.
class TempHome {
 public:
  TempHome() {
    std::string pattern = (std::filesystem::temp_directory_path() / "view_bench.XXXXXX").string();
    if (mkdtemp(pattern.data())) path_ = pattern;
  }
  ~TempHome() {
    std::error_code error;
    if (!path_.empty()) std::filesystem::remove_all(path_, error);
  }
  TempHome(const TempHome &) = delete;
  TempHome &operator=(const TempHome &) = delete;
  const std::filesystem::path &Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Waits for a widget's next painting after Arm: when it began and when it ended, from Arm.
class PaintWatch : public QObject {
 public:
  explicit PaintWatch(QWidget *widget) : widget_(widget) {}

  void Arm() {
    began_ = ended_ = -1;
    widget_->installEventFilter(this);
    clock_.start();
  }
  // Runs the event loop until the painting has ended; false when it did not within timeoutMs.
  bool Wait(int timeoutMs = kPaintTimeoutMs) {
    if (ended_ < 0) {
      QEventLoop loop;
      loop_ = &loop;
      QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
      loop.exec();
      loop_ = nullptr;
    }
    widget_->removeEventFilter(this);
    return ended_ >= 0;
  }
  qint64 BeganNs() const { return began_; }
  qint64 EndedNs() const { return ended_; }

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (watched != widget_ || event->type() != QEvent::Paint || ended_ >= 0) return false;
    began_ = clock_.nsecsElapsed();
    // The painting is done here, past this filter, so that its end is seen too.
    widget_->removeEventFilter(this);
    QCoreApplication::sendEvent(widget_, event);
    ended_ = clock_.nsecsElapsed();
    if (loop_) loop_->quit();
    return true;
  }

 private:
  QWidget *widget_;
  QElapsedTimer clock_;
  qint64 began_ = -1, ended_ = -1;
  QEventLoop *loop_ = nullptr;
};

// Runs the event loop for ms.
void Settle(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

void Row(const char *what, const std::string &value) { std::printf("  %-40s %s\n", what, value.c_str()); }

std::string Format(const char *format, auto... values) {
  char text[256];
  std::snprintf(text, sizeof text, format, values...);
  return text;
}

std::string TimeText(const PaintWatch &watch) {
  if (watch.EndedNs() < 0) return "no painting";
  return Format("%9.1f ms  (painting began at %.1f ms, took %.1f ms)", Ms(watch.EndedNs()), Ms(watch.BeganNs()),
                Ms(watch.EndedNs() - watch.BeganNs()));
}

std::string MemoryText(long beforeKb, long afterKb, double dataBytes) {
  const double growth = (afterKb - beforeKb) * 1024.0;
  return Format("%.1f MB -> %.1f MB, growth %.1f MB = %.2f x the %.2f MB of data", beforeKb / 1024.0,
                afterKb / 1024.0, Megabytes(growth), growth / dataBytes, Megabytes(dataBytes));
}

// The peak to measure a part's growth from.
long StartPart() {
  if (!ResetPeak()) std::printf("  (the peak could not be reset: growth includes earlier parts)\n");
  return StatusKilobytes("VmHWM");
}

// The Binary File view: the file is loaded and the grid paints its first rows.
int FilePart(CDravilDlg &window, const std::filesystem::path &folder) {
  const std::filesystem::path path = folder / "big.hex";
  double dataBytes = 0;
  std::size_t count = 0;
  {
    // Gone before the measurement starts.
    const auto segments = RandomSegments(static_cast<std::uint64_t>(fileMegabytes * 1024 * 1024 / kHexTextPerByte));
    if (WriteRecordFile(path, segments.data(), segments.size()) != 1) {
      std::fprintf(stderr, "%s: not written\n", path.c_str());
      return 1;
    }
    for (const _DataSegment &s : segments) dataBytes += s.size;
    count = segments.size();
  }
  std::printf("Binary File view: %s, %.1f MB of text, %.2f MB of data in %zu segments\n", path.filename().c_str(),
              Megabytes(static_cast<double>(std::filesystem::file_size(path))), Megabytes(dataBytes), count);

  const long before = StartPart();
  PaintWatch watch(window.FileGrid()->viewport());
  watch.Arm();
  QElapsedTimer call;
  call.start();
  const bool loaded = window.LoadFile(path);
  const qint64 callNs = call.nsecsElapsed();
  if (!loaded) {
    std::fprintf(stderr, "%s: not loaded\n", path.c_str());
    return 1;
  }
  const bool painted = watch.Wait();
  const long after = StatusKilobytes("VmHWM");
  Row("LoadFile call", Format("%9.1f ms", Ms(callNs)));
  Row("LoadFile to first paint", TimeText(watch));
  Row("peak memory (VmHWM)", MemoryText(before, after, dataBytes));
  return painted ? 0 : 1;
}

// The device bytes the view holds now, and what a direct read of the board finds there.
struct Comparison {
  std::uint64_t rows = 0, matching = 0;
  qint64 directNs = -1;
};

Comparison CompareWithBoard(CDravilDlg &window, AppContext &context) {
  Comparison result;
  std::vector<std::uint8_t> shown;
  {
    std::lock_guard display(window.State().displayLock);
    shown = window.DeviceBuffer().bytes;
    shown.resize(window.DeviceBuffer().size);
  }
  std::vector<std::uint8_t> board(shown.size());
  window.PauseLiveUpdate();
  {
    // No worker is inside the probe link meanwhile.
    std::unique_lock link(context.LinkLifetime());
    std::uint32_t fault = 0, offset = 0;
    QElapsedTimer clock;
    clock.start();
    const int rc = context.Target().ReadMemoryWithProgress(window.DeviceBuffer().base,
                                                           static_cast<std::uint32_t>(board.size()), board.data(),
                                                           &fault, &offset, false, false);
    if (rc == status::kOk) result.directNs = clock.nsecsElapsed();
  }
  window.ResumeLiveUpdate();
  result.rows = shown.size() / 16;
  for (std::size_t row = 0; row < result.rows; ++row) {
    if (std::memcmp(shown.data() + row * 16, board.data() + row * 16, 16) == 0) ++result.matching;
  }
  return result;
}

// The Device Memory view: the Connect command (which reads the range), a Read alone, and scrolling
// through the whole range while the on-demand reader brings the rows in.
int DevicePart(CDravilDlg &window, AppContext &context) {
  std::printf("Device Memory view: 0x%X bytes at 0x%08X from the simulated board\n", kDeviceBytes, kDeviceAddress);
  window.AddressField()->setEditText(QString::asprintf("0x%08X", kDeviceAddress));
  window.SizeField()->setText(QString::asprintf("0x%X", kDeviceBytes));
  MemoryGridView *grid = window.DeviceGrid();
  PaintWatch watch(grid->viewport());

  const long before = StartPart();
  watch.Arm();
  if (!window.Dispatch(ids::kConnect)) {
    std::fprintf(stderr, "no Connect command\n");
    return 1;
  }
  watch.Wait();
  if (!context.Flags().connected || window.DeviceBuffer().size != kDeviceBytes) {
    std::fprintf(stderr, "not connected, or the range was not read (%u bytes shown)\n", window.DeviceBuffer().size);
    return 1;
  }
  Row("Connect to first paint", TimeText(watch));

  watch.Arm();
  const int rc = window.ReadMemoryView();
  watch.Wait();
  if (rc != 0) {
    std::fprintf(stderr, "ReadMemoryView: %d\n", rc);
    return 1;
  }
  Row("ReadMemoryView to first paint", TimeText(watch));
  // The simulated board and its driver live in this process: what connecting costs is theirs too.
  const long afterRead = StatusKilobytes("VmHWM");
  Row("peak memory (VmHWM), Connect and Read", MemoryText(before, afterRead, kDeviceBytes));

  const long beforeScroll = StartPart();
  QScrollBar *bar = grid->verticalScrollBar();
  const auto [first, last] = grid->VisibleRows();
  int pages = 0, unpainted = 0;
  qint64 slowest = 0;
  QElapsedTimer scroll;
  scroll.start();
  for (int value = bar->value(); value < bar->maximum();) {
    value = std::min(value + bar->pageStep(), bar->maximum());
    watch.Arm();
    bar->setValue(value);
    if (!watch.Wait(5000)) ++unpainted;
    slowest = std::max(slowest, watch.EndedNs());
    ++pages;
  }
  const qint64 scrollNs = scroll.nsecsElapsed();
  const double kb = kDeviceBytes / 1024.0;
  Row("scroll through the range",
      Format("%9.1f ms  (%.0f KB/s; %d pages of %d, %llu rows in sight; slowest page %.1f ms%s)", Ms(scrollNs),
             kb / (scrollNs / 1e9), pages, bar->pageStep(), static_cast<unsigned long long>(last - first + 1),
             Ms(slowest),
             unpainted ? Format(", %d pages never painted", unpainted).c_str() : ""));
  const long after = StatusKilobytes("VmHWM");

  const Comparison check = CompareWithBoard(window, context);
  if (check.directNs >= 0) {
    Row("direct read of the range (reference)",
        Format("%9.1f ms  (%.0f KB/s)", Ms(check.directNs), kb / (check.directNs / 1e9)));
  }
  Row("rows shown as the board holds them",
      Format("%llu of %llu", static_cast<unsigned long long>(check.matching),
             static_cast<unsigned long long>(check.rows)));
  Row("peak memory (VmHWM), scrolling", MemoryText(beforeScroll, after, kDeviceBytes));
  return check.directNs >= 0 && check.matching == check.rows && unpainted == 0 ? 0 : 1;
}

// Qt's own notes go to standard error, apart from the offscreen platform's remarks on what it
// cannot do (raising a window, size hints), which would bury the results.
void QtMessage(QtMsgType, const QMessageLogContext &, const QString &text) {
  if (text.startsWith("This plugin does not support")) return;
  std::fprintf(stderr, "%s\n", qPrintable(text));
}

}  // namespace

int main(int argc, char **argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  qInstallMessageHandler(QtMessage);
  const std::string part = argc >= 2 ? argv[1] : "";
  if (argc == 3) fileMegabytes = std::atof(argv[2]);
  if (argc > 3 || (argc >= 2 && part != "file" && part != "device") || fileMegabytes <= 0) {
    std::fprintf(stderr, "usage: view_bench [file [MB of HEX text]|device]   (both parts when none is named)\n");
    return 2;
  }
  TempHome home;
  if (home.Path().empty()) {
    std::fprintf(stderr, "no temporary folder could be made\n");
    return 1;
  }
  // The settings folder lies under the home folder: a real user's settings stay untouched.
  setenv("HOME", home.Path().c_str(), 1);
  const std::filesystem::path simConfig = home.Path() / "sim.ini";
  std::ofstream(simConfig) << kSimConfig;
  setenv("VORTIN_SIM_CONFIG", simConfig.c_str(), 1);
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);

  int result = 0;
  {
    QApplication app(argc, argv);
    QApplication::setStyle(QStyleFactory::create("Fusion"));
    QtUserInterface ui;
    AppContext context(ui, AppPaths::ForRunningProgram());
    // Nobody is there to answer a box: it is printed instead, so that the run never waits.
    ui.SetBoxPresenter([](const std::string &text, const std::string &caption, BoxIcon, bool) {
      std::fprintf(stderr, "box \"%s\": %s\n", caption.c_str(), text.c_str());
      return true;
    });
    CDravilDlg window(context, ui);
    window.show();
    window.Initialise();
    QElapsedTimer exposed;
    exposed.start();
    while (!(window.windowHandle() && window.windowHandle()->isExposed()) && exposed.elapsed() < 5000) Settle(10);
    Settle(200);
    std::printf("view_bench on the %s platform, window %dx%d\n", qPrintable(QGuiApplication::platformName()),
                window.width(), window.height());

    if (part.empty() || part == "file") result |= FilePart(window, home.Path());
    if (part.empty() || part == "device") result |= DevicePart(window, context);
    window.close();
  }
  return result;
}
