// A started window with its panels loaded but no link thread, so that the test reads the link queue itself;
// the tests add buttons to the pages and find them by caption.
#pragma once

#include "window_fixture.h"

#include "foundation/button_records.h"
#include "foundation/record_text.h"
#include "ui/panel/call_button.h"
#include "ui/panel/operator_page.h"

#include <iterator>
#include <string>
#include <vector>

namespace ui::testing {

class PanelWindowFixture : public WindowFixture {
protected:
  /// `clock` drives the window's timers; `deviceStates` stands for the USB devices (none when null).
  explicit PanelWindowFixture(platform::Clock& clock = platform::steadyClock(), DeviceStates* deviceStates = nullptr) {
    MainWindowEnvironment env = environmentWithoutLinkThread(clock);
    env.deviceStates = deviceStates;
    makeWindow(std::move(env));
    window->OnInitDialog();
    std::vector<std::string> devices;
    window->LoadPagePanels(devices);
    sheet = window->PagePanels().begin()->second;
    page = static_cast<OperatorPage*>(sheet->pageAt(0));
  }
  /// The second panel, which holds the function keys.
  OperatorSheet* functionSheet() { return std::next(window->PagePanels().begin())->second; }
  /// Adds the button at `column` and `row` of the first page of `on` (the first panel by default) and returns it.
  CallButton* add(foundation::BUTTON_PROPERTY_MSG record, int column, int row, OperatorSheet* on = nullptr) {
    record.column = column;
    record.row = row;
    OperatorSheet* target = on != nullptr ? on : sheet;
    EXPECT_TRUE(target->AddAndSaveButton(record, static_cast<OperatorPage*>(target->pageAt(0))));
    window->RefreshButtonIndex();
    return window->Button_FindByCaption(std::string(foundation::fieldText(record.caption)), nullptr, nullptr);
  }
  CallButton& button(const char* caption) { return *window->Button_FindByCaption(caption, nullptr, nullptr); }

  OperatorSheet* sheet = nullptr;
  OperatorPage* page = nullptr;
};

}  // namespace ui::testing
