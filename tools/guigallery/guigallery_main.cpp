// tools/guigallery/guigallery_main.cpp - Renders the operator panel's widgets in all their states to PNG
// files. Runs on any Qt platform; tests use the offscreen one.
//   guigallery [--tabs FILE.png] [--buttons FILE.png] [--panel CONFIG.ini FILE.png] [--window CONFIG.ini FILE.png]
//              [--dialog NAME FILE.png]
#include "button_gallery.h"
#include "dialog_gallery.h"
#include "gallery_sheet.h"
#include "panel_gallery.h"
#include "tab_gallery.h"
#include "window_gallery.h"

#include "ui/window/qt_language.h"

#include <QApplication>

#include <cstdio>
#include <cstring>

namespace {

// Works through the command line from left to right, drawing a fresh sheet for each option and
// writing it to the file that ends the option's group. A picture that fails is counted and the run
// goes on, so the remaining files are still made; the exit code is then 1. A malformed option or
// an unknown dialog name instead ends the run at once through usage() with code 2, and files
// written before it stay.
int usage() {
  std::fprintf(stderr,
               "usage: guigallery [--tabs FILE.png] [--buttons FILE.png] [--panel CONFIG.ini FILE.png] "
               "[--window CONFIG.ini FILE.png] [--dialog NAME FILE.png]\n"
               "dialogs: %s\n",
               qPrintable(gallery::dialogNames()));
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  ui::InstallQtLanguage(app);
  if (argc < 3) return usage();
  int failures = 0;
  // Each branch leaves i on the last argument before the file name. For "--panel a.ini b.png" at i
  // = 1 the branch moves i to 2, the file is read at 3 and the next option is expected at 4.
  for (int i = 1; i < argc;) {
    gallery::GallerySheet picture;
    const char* option = argv[i];
    if (std::strcmp(option, "--tabs") == 0 && i + 1 < argc) {
      gallery::addTabRows(picture);
    } else if (std::strcmp(option, "--buttons") == 0 && i + 1 < argc) {
      gallery::addButtonRows(picture);
    } else if (std::strcmp(option, "--panel") == 0 && i + 2 < argc) {
      if (!gallery::addPanelRows(picture, QString::fromLocal8Bit(argv[++i]))) {
        std::fprintf(stderr, "guigallery: %s holds no panel with a page\n", argv[i]);
        ++failures;
      }
    } else if (std::strcmp(option, "--window") == 0 && i + 2 < argc) {
      if (!gallery::addWindowRow(picture, QString::fromLocal8Bit(argv[++i]))) ++failures;
    } else if (std::strcmp(option, "--dialog") == 0 && i + 2 < argc) {
      bool whole = true;
      if (!gallery::addDialogRow(picture, QString::fromLocal8Bit(argv[++i]), whole)) return usage();
      if (!whole) ++failures;
    } else {
      return usage();
    }
    const char* file = argv[++i];
    ++i;
    if (!picture.save(QString::fromLocal8Bit(file))) {
      std::fprintf(stderr, "guigallery: cannot write %s\n", file);
      ++failures;
    }
  }
  return failures == 0 ? 0 : 1;
}
