// Starts the real main window on the X server, lets it settle and saves a picture of the screen.
//   dravil_screenshot <out.png> [--connect | --compare <file> | --program <file> <during.png> |
//                                --settings <dialog.png> | --core <panel.png> | --swv <viewer.png>]
//   (run under xvfb-run; HOME decides where the settings are read; with --connect the window
//   connects to the simulated board first; with --compare it connects and compares device memory
//   with the file; with --program it programs and verifies the file, pictures the program dialog
//   during the run in during.png and the window after it in out.png; with --settings or --core it
//   connects, pictures the settings dialog or the core panel and closes it; with --swv it connects,
//   starts the SWV viewer and pictures it once the demo's lines have come in)
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QStyleFactory>
#include <QTextEdit>
#include <QTimer>
#include <memory>
#include <cstdio>
#include <string>

#include "session/app_context.h"
#include "ui/dialogs/program_dialog.h"
#include "ui/dialogs/core_dialog.h"
#include "ui/dialogs/settings_dialog.h"
#include "ui/dialogs/swv_dialog.h"
#include "ui/ids.h"
#include "ui/main_window.h"
#include "ui/qt_user_interface.h"

int main(int argc, char **argv) {
  const bool compare = argc == 4 && std::string(argv[2]) == "--compare";
  const bool program = argc == 5 && std::string(argv[2]) == "--program";
  const std::string mode = argc == 4 ? argv[2] : "";
  const bool settings = mode == "--settings", core = mode == "--core", swv = mode == "--swv";
  const bool connect =
      compare || program || settings || core || swv || (argc == 3 && std::string(argv[2]) == "--connect");
  if (argc != 2 && !connect) {
    std::fprintf(stderr, "usage: dravil_screenshot <out.png> [--connect | --compare <file> | --program <file> "
                         "<during.png> | --settings <dialog.png> | --core <panel.png> | --swv <viewer.png>]\n");
    return 2;
  }
  QElapsedTimer clock;
  clock.start();
  QApplication app(argc, argv);
  QApplication::setStyle(QStyleFactory::create("Fusion"));
  QtUserInterface ui;
  // The build's program folder, where the loaders lie.
  AppPaths paths = AppPaths::ForRunningProgram();
  paths.programFolder = DRAVIL_BIN_DIR;
  AppContext context(ui, paths);
  // Nobody is there to answer a box: it is printed instead, so that the tool never waits.
  ui.SetBoxPresenter([](const std::string &text, const std::string &caption, BoxIcon, bool) {
    std::fprintf(stderr, "box \"%s\": %s\n", caption.c_str(), text.c_str());
    return true;
  });
  CDravilDlg window(context, ui);
  window.show();
  window.Initialise();
  std::printf("window shown after %lld ms\n", static_cast<long long>(clock.elapsed()));
  ui.LogMessage("Dravil started.", 1, false);
  ui.LogMessage("A note on two lines:\nthe second one lines up under the first.", 3, false);
  ui.LogMessage("Warnings look like this.", 4, false);
  ui.LogMessage("Errors like this.", 5, false);
  if (connect && !window.Dispatch(ids::kConnect)) std::fprintf(stderr, "no Connect command\n");
  if (compare && (!window.OpenFile(argv[3], false) || !window.Dispatch(ids::kCompareDeviceWithFile))) {
    std::fprintf(stderr, "no comparison\n");
  }

  bool during = !program && !settings && !core && !swv;
  // A modal dialog a command opens: pictured a moment after it is up, then closed.
  QTimer dialogWatch;
  auto pictureModal = [&](QDialog *dialog, int command, const char *what) {
    auto shownTicks = std::make_shared<int>(0);
    QObject::connect(&dialogWatch, &QTimer::timeout, [&, dialog, shownTicks, what] {
      if (!dialog->isVisible() || ++*shownTicks < 15) return;
      dialogWatch.stop();
      const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
      during = shot.save(QString::fromLocal8Bit(argv[3]), "PNG");
      std::printf("%s: %dx%d with the %s\n", argv[3], shot.width(), shot.height(), what);
      dialog->reject();
    });
    dialogWatch.start(20);
    if (!window.Dispatch(command)) std::fprintf(stderr, "no command for the %s\n", what);
  };
  if (settings) pictureModal(window.SettingsDialog(), ids::kSettings, "settings dialog");
  if (core) pictureModal(window.CoreDialog(), ids::kMcuCore, "core panel");
  QTimer swvWatch;
  QElapsedTimer waited;
  if (swv) {
    // Started, and pictured once a few of the demo's lines are in.
    window.Dispatch(ids::kSwvViewer);
    CSWVDlg *viewer = window.SwvDialog();
    viewer->move(window.x() + 260, window.y() + 160);
    viewer->StartOrStop();
    waited.start();
    QObject::connect(&swvWatch, &QTimer::timeout, [&, viewer] {
      if (viewer->Pane()->toPlainText().count('\n') < 12 && waited.elapsed() < 20000) return;
      swvWatch.stop();
      const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
      during = shot.save(QString::fromLocal8Bit(argv[3]), "PNG") && viewer->Pane()->toPlainText().contains("Hello");
      std::printf("%s: %dx%d with the SWV viewer: %s\n", argv[3], shot.width(), shot.height(),
                  viewer->StatusLine()->text().toUtf8().constData());
      viewer->StartOrStop();
    });
    swvWatch.start(50);
  }
  if (program) {
    if (!window.OpenFile(argv[3], false)) std::fprintf(stderr, "no file to program\n");
    CProgramDlg *dialog = window.ProgramDialog();
    // Start once the dialog is up, and picture it as soon as the run shows its status.
    QTimer::singleShot(300, [dialog] { dialog->Start(); });
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
      if (during || !dialog->isVisible() || !dialog->Status()->text().contains("programming")) return;
      const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
      during = shot.save(QString::fromLocal8Bit(argv[4]), "PNG");
      std::printf("%s: %dx%d during \"%s\"\n", argv[4], shot.width(), shot.height(),
                  dialog->Status()->text().toUtf8().constData());
    });
    watch.start(20);
    if (!window.Dispatch(ids::kProgramAndVerify)) std::fprintf(stderr, "no Program and verify command\n");
  }

  // The window last, once the picture of the moment above is taken (or given up on).
  int result = 1;
  QElapsedTimer settle;
  settle.start();
  QTimer finish;
  QObject::connect(&finish, &QTimer::timeout, [&] {
    if (settle.elapsed() < 600 || (!during && settle.elapsed() < 30000)) return;
    finish.stop();
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
    result = shot.save(QString::fromLocal8Bit(argv[1]), "PNG") && !shot.isNull() && during ? 0 : 1;
    std::printf("%s: %dx%d\n", argv[1], shot.width(), shot.height());
    window.close();
    app.quit();
  });
  finish.start(50);
  app.exec();
  return result;
}
