// tools/guigallery/tab_gallery.cpp - Sheets whose tabs show each state, steady and in both blink phases.
#include "tab_gallery.h"

#include "platform/clock.h"
#include "platform/config_store.h"
#include "ui/panel/base_page.h"
#include "ui/panel/base_sheet.h"
#include "ui/panel/blink_clock.h"
#include "ui/panel/tab_bar.h"

#include <QStringList>

namespace gallery {

namespace {

/// A sheet with one tab per state, each named by its state, the first tab current.
void addStateRow(GallerySheet& picture, const QString& caption, const std::vector<int>& states, int blinkMode,
                 std::uint32_t phase) {
  // Each row gets its own clock, store and sheet, so no state or blink mode carries over to the
  // next row. The sheet is declared last and is therefore destroyed first, while the objects it
  // was given still exist.
  platform::ManualClock clock;
  ui::BlinkClock blink(clock);
  platform::ConfigStore store;
  ui::BaseSheet sheet("gallery", store, blink);
  for (int state : states) {
    auto* page = new ui::BasePage(QStringLiteral("Сост. %1").arg(state));
    // State and blink mode are set by index, so the page has to be added first.
    const int index = sheet.addPage(page);
    sheet.SetTabState(state, index);
    sheet.SetTabBlink(blinkMode, index);
    // The phase is set by hand because the clock is never advanced here.
    page->m_nBlinkPhase = phase;
  }
  sheet.tabBar().SelectTab(0);
  // The width follows the tab strip, so the sheet is sized only after its tabs are in.
  sheet.resize(sheet.tabBar().sizeHint().width() + 4, 60);
  picture.addRow(caption, sheet);
}

}  // namespace

void addTabRows(GallerySheet& picture) {
  const std::vector<int> allStates = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  addStateRow(picture, "Steady tabs, states 0-10 (the first is current, bold)", allStates, 1, 0);
  addStateRow(picture, "Blinking tabs, even phase", allStates, 2, 0);
  addStateRow(picture, "Blinking tabs, odd phase", allStates, 2, 1);

  platform::ManualClock clock;
  ui::BlinkClock blink(clock);
  platform::ConfigStore store;
  ui::BaseSheet sheet("gallery", store, blink);
  for (const QString& name : QStringList{"Связь", "Отключена", "Радио"}) sheet.addPage(new ui::BasePage(name));
  // Tab indexes count from 0: 1 is the second tab, 2 the third.
  sheet.tabBar().setTabEnabled(1, false);
  sheet.tabBar().SelectTab(2);
  sheet.resize(sheet.tabBar().sizeHint().width() + 4, 60);
  picture.addRow("A disabled tab (second), the third current", sheet);
}

}  // namespace gallery
