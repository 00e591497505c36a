// tools/guigallery/panel_gallery.cpp - Renders each page of the first stored panel.
#include "panel_gallery.h"

#include "gallery_services.h"
#include "foundation/globals.h"
#include "platform/clock.h"
#include "platform/config_store.h"
#include "ui/panel/blink_clock.h"
#include "ui/panel/operator_page.h"
#include "ui/panel/operator_sheet.h"
#include "ui/panel/tab_bar.h"

namespace gallery {

// Builds the first titled panel of the configuration and adds one picture row for each page,
// selecting the page's tab and rendering the whole sheet. The stored rectangle and command buttons
// are applied first, then the pages are loaded, the layout is computed from page 0 and the buttons
// are loaded, all before the first row is taken. The store, clocks, services and prompts are
// declared ahead of the sheet, so they are destroyed after it.
bool addPanelRows(GallerySheet& picture, const QString& iniFile) {
  platform::ConfigStore store(iniFile.toStdString());
  // Without a running terminal nothing answers for the monitored addresses: show them available.
  foundation::g_ButtonControlEnable = 0;
  const auto titles = ui::LoadPanelTitles(store);
  if (titles.empty()) return false;
  platform::ManualClock clock;
  ui::BlinkClock blink(clock);
  GalleryServices services;
  SilentPrompts prompts;
  ui::PanelContext context{nullptr, store, clock, blink, services, prompts, nullptr, {}};
  ui::OperatorSheet sheet(QString::fromStdString(titles.front()), context);
  const ui::PanelSettings settings = sheet.store().readSettings();
  sheet.setPanelRect(settings.rect);
  sheet.SetCommandButtons(settings.commandButtons);
  // Leaves before pageAt(0) is used when no pages could be loaded.
  if (!sheet.LoadPages()) return false;
  sheet.RecalcLayout(static_cast<ui::OperatorPage*>(sheet.pageAt(0)));
  std::vector<std::string> talkDevices;
  sheet.LoadButtons(talkDevices);
  for (int i = 0; i < sheet.pageCount(); ++i) {
    sheet.tabBar().SelectTab(i);
    picture.addRow(QStringLiteral("Panel \"%1\", page %2").arg(sheet.GetSheetName()).arg(i + 1), sheet);
  }
  return true;
}

}  // namespace gallery
