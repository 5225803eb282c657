// What the sanitizers must not report in the window's programs (dravil and its test programs).
// Qt and the desktop's system libraries are not built with the sanitizers: the locks inside Qt
// (its event queue, the platform plugin's event thread) are invisible to the thread sanitizer, so
// every hand-over through them looks like a race, and those libraries keep allocations for the
// whole process. The core's tests run without these. Linked into the programs themselves, not
// into the ui library.

extern "C" const char *__tsan_default_suppressions() {
  return "race:libQt6Core.so\n"
         "race:libQt6Gui.so\n"
         "race:libQt6Widgets.so\n"
         "race:libQt6XcbQpa.so\n"
         "race:libQt6DBus.so\n"
         "race:libQt6Test.so\n"
         "called_from_lib:libQt6Core.so\n"
         "called_from_lib:libQt6Gui.so\n"
         "called_from_lib:libQt6Widgets.so\n"
         "called_from_lib:libQt6XcbQpa.so\n"
         "called_from_lib:libQt6DBus.so\n"
         "called_from_lib:libglib-2.0.so\n"
         "called_from_lib:libfontconfig.so\n"
         "called_from_lib:libdbus-1.so\n"
         "mutex:libxcb.so\n";
}

extern "C" const char *__lsan_default_suppressions() {
  return "leak:libdbus-1.so\n"
         "leak:libfontconfig.so\n"
         "leak:libxcb.so\n"
         "leak:libX11.so\n";
}
