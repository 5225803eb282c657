// CDravilApp: starts the program and runs its one window until it is closed.
#include <QApplication>
#include <QStyleFactory>

#include "session/app_context.h"
#include "ui/main_window.h"
#include "ui/qt_user_interface.h"

int main(int argc, char **argv) {
  QApplication app(argc, argv);
  QApplication::setStyle(QStyleFactory::create("Fusion"));
  QApplication::setApplicationName("Dravil");

  QtUserInterface ui;
  AppContext context(ui, AppPaths::ForRunningProgram());
  CDravilDlg window(context, ui);
  window.show();
  window.Initialise();
  return app.exec();
}
