// tools/guigallery/guigallery_main.cpp - guigallery --tabs FILE.png: renders the operator panel's widgets
// in all their states to PNG files. Runs on any Qt platform; tests use the offscreen one.
#include "gallery_sheet.h"
#include "tab_gallery.h"

#include <QApplication>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 3) {
    std::fprintf(stderr, "usage: guigallery --tabs FILE.png\n");
    return 2;
  }
  int failures = 0;
  for (int i = 1; i + 1 < argc; i += 2) {
    gallery::GallerySheet picture;
    if (std::strcmp(argv[i], "--tabs") == 0) {
      gallery::addTabRows(picture);
    } else {
      std::fprintf(stderr, "guigallery: unknown option %s\n", argv[i]);
      return 2;
    }
    if (!picture.save(QString::fromLocal8Bit(argv[i + 1]))) {
      std::fprintf(stderr, "guigallery: cannot write %s\n", argv[i + 1]);
      ++failures;
    }
  }
  return failures == 0 ? 0 : 1;
}
