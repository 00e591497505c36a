// tools/guigallery/window_gallery.cpp - Renders the main window without its workers: the panels from the
// settings and the command column, on an 800 x 600 client area.
#include "window_gallery.h"

#include "gallery_services.h"
#include "foundation/globals.h"
#include "platform/config_store.h"
#include "ui/window/label_check.h"
#include "ui/window/main_window.h"
#include "ui/window/terminal_workers.h"

#include <QCoreApplication>

#include <cstdio>
#include <string>
#include <vector>

namespace gallery {

bool addWindowRow(GallerySheet& picture, const QString& iniFile) {
  // The settings file is read, never written: the store flushes only when asked to.
  platform::ConfigStore store(iniFile.toStdString());
  // The panels read the intercom's talk devices through the process's settings, as the terminal does.
  platform::setSettingsStore(&store);
  struct Unset {
    ~Unset() { platform::setSettingsStore(nullptr); }
  } unset;
  foundation::g_ButtonControlEnable = 0;
  SilentPrompts prompts;
  ui::MainWindowEnvironment environment(store);
  environment.prompts = &prompts;
  ui::TerminalWorkers workers(environment);
  ui::CCorvaneDlg window(std::move(environment), workers);
  window.setGeometry(0, 0, 800, 600);
  QCoreApplication::processEvents();  // a window made already takes its new size from the event loop
  window.InitCommonPanel();
  std::vector<std::string> talkDevices;
  window.LoadPagePanels(talkDevices);
  if (window.PagePanels().empty()) {
    std::fprintf(stderr, "guigallery: %s holds no panel\n", qPrintable(iniFile));
    return false;
  }
  window.ensurePolished();
  picture.addRow(QStringLiteral("Main window on \"%1\"").arg(iniFile.section(QLatin1Char('/'), -1)), window);
  bool whole = true;
  for (const std::string& cut : ui::CutLabels(window)) {
    std::fprintf(stderr, "guigallery: cut %s\n", cut.c_str());
    whole = false;
  }
  return whole;
}

}  // namespace gallery
