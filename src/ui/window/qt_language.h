// ui/window/qt_language.h - Qt's own texts (the buttons of message boxes, the font and colour choosers)
// in the terminal's language.
#pragma once

class QCoreApplication;

namespace ui {

/// Loads Qt's Russian translation from Qt's translations folder and installs it in `application`, which
/// owns it. Without the translation Qt's texts stay English and a trace line says why; the result is
/// whether it was installed.
bool InstallQtLanguage(QCoreApplication& application);

}  // namespace ui
