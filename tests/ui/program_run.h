// One run of the program for the window's offscreen tests: a context and a window over a home
// folder of the test's own, with every box recorded instead of shown.
#pragma once

#include <gtest/gtest.h>

#include <QDialog>
#include <QTest>
#include <QTimer>
#include <QTextDocument>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "session/app_context.h"
#include "ui/log_panel.h"
#include "ui/main_window.h"
#include "ui/qt_user_interface.h"

// Runs inside once the modal dialog is up (the test then runs the command that opens it), and
// closes the dialog afterwards unless inside did, so that a failing check never leaves it open.
inline void WhenShown(QDialog *dialog, std::function<void()> inside) {
  auto *poll = new QTimer(dialog);
  poll->setInterval(10);
  QObject::connect(poll, &QTimer::timeout, dialog, [poll, dialog, inside = std::move(inside)] {
    if (!dialog->isVisible()) return;
    poll->stop();
    poll->deleteLater();
    inside();
    if (dialog->isVisible()) dialog->reject();
  });
  poll->start();
}

// The serial of the probe the window tests connect through.
inline constexpr char kSimProbeSerial[] = "SIMPROBE0123456789AB";

// The simulated board and probe of a window test: a board with the device and preset given, wired
// to a second-generation probe with that firmware; more follows the probe's section (more of its
// keys, or further sections).
inline std::string SimBoard(const std::string &device, const std::string &firmware = "V2J40S7",
                            const std::string &preset = "demo", const std::string &more = {}) {
  return "[Board1]\ndevice=" + device + "\npreset=" + preset + "\n[Probe1]\nserial=" + kSimProbeSerial +
         "\nfirmware=" + firmware + "\nboard=Board1\n" + more;
}

struct Box {
  std::string text, caption;
  BoxIcon icon;
};

// One run of the program: its context and window over a home folder of the test's own. The
// program's folder, where the loaders lie, is the home folder unless a test names the build's.
struct ProgramRun {
  explicit ProgramRun(const std::filesystem::path &home, const std::filesystem::path &programFolder = {}) {
    setenv("HOME", home.c_str(), 1);
    context = std::make_unique<AppContext>(ui, AppPaths{programFolder.empty() ? home : programFolder,
                                                        UserSettingsFolder()});
    ui.SetBoxPresenter([this](const std::string &text, const std::string &caption, BoxIcon icon, bool) {
      boxes.push_back({text, caption, icon});
      linesWhenBoxed.push_back(window->Log()->document()->blockCount());
      return true;
    });
    window = std::make_unique<CDravilDlg>(*context, ui);
    window->show();
    window->Initialise();
    window->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
  }
  ~ProgramRun() {
    if (window) window->close();
  }
  // A line of the log panel holds the text.
  bool Logged(const std::string &text) const {
    return window->Log()->toPlainText().contains(QString::fromStdString(text));
  }
  // A box with exactly this text was shown.
  bool Boxed(const std::string &text) const {
    for (const Box &box : boxes) {
      if (box.text == text) return true;
    }
    return false;
  }
  QtUserInterface ui;
  std::unique_ptr<AppContext> context;
  std::unique_ptr<CDravilDlg> window;
  std::vector<Box> boxes;
  std::vector<int> linesWhenBoxed;
};

