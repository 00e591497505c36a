// tests/support/qt_app.h - The one QApplication of a widget test binary, offscreen unless the environment
// names another platform. ctest gives these binaries a private runtime directory (tests/ui/CMakeLists.txt).
#pragma once

#include <QApplication>

#include <cstdlib>

namespace testsupport {

inline QApplication& qtApp() {
  static int argc = 1;
  static char name[] = "corvane-tests";
  static char* argv[] = {name, nullptr};
  static const bool offscreen = setenv("QT_QPA_PLATFORM", "offscreen", 0) == 0;
  // Never destroyed: tearing Qt down among the static destructors at exit crashes the offscreen platform.
  static QApplication* app = new QApplication(argc, argv);
  (void)offscreen;
  return *app;
}

}  // namespace testsupport
