// CDravilApp: starts the program and runs its one window until it is closed.
#include <QApplication>
#include <QStyleFactory>
#include <QTimer>

#include "session/app_context.h"
#include "ui/main_window.h"
#include "ui/qt_user_interface.h"
#include "ui/quit_signals.h"

int main(int argc, char **argv) {
  QApplication app(argc, argv);
  QApplication::setStyle(QStyleFactory::create("Fusion"));
  QApplication::setApplicationName("Dravil");

  QtUserInterface ui;
  AppContext context(ui, AppPaths::ForRunningProgram());
  CDravilDlg window(context, ui);
  // Asked to stop by a signal: a run in progress is cancelled, open dialogs are closed, and the
  // window closes as if the user had closed it, which saves what the run leaves behind.
  QuitOnSignals stopOnSignals([&](int) {
    context.Loader().State().cancel = true;
    while (QWidget *modal = QApplication::activeModalWidget()) {
      if (modal == &window) break;
      modal->close();
      if (QApplication::activeModalWidget() == modal) break;  // it refused to close
    }
    QTimer::singleShot(0, &window, [&window] { window.close(); });
  });
  window.show();
  window.Initialise();
  return app.exec();
}
