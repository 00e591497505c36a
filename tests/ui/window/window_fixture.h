// A main window on an in-memory store: its link thread has no H.323 endpoint and its notify thread sits on
// an in-memory broadcast bus, so nothing binds a real port; the process's end is recorded, not taken.
#pragma once

#include "notify/broadcast_bus.h"
#include "panel/panel_fixture.h"
#include "support/qt_app.h"
#include "ui/panel/operator_sheet.h"
#include "ui/window/main_window.h"
#include "ui/window/terminal_workers.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace ui::testing {

class WindowFixture : public ::testing::Test {
protected:
  WindowFixture() { testsupport::qtApp(); }

  /// The environment a test may change before makeWindow.
  MainWindowEnvironment environment(platform::Clock& clock = platform::steadyClock()) {
    return environment(store, clock);
  }
  /// The same on other settings.
  MainWindowEnvironment environment(platform::ConfigStore& settings, platform::Clock& clock = platform::steadyClock()) {
    MainWindowEnvironment env(settings, clock);
    env.makeLinkThread = [](engine::LinkThreadContext context) {
      context.makeEndPoint = {};
      return std::make_unique<engine::CLinkThread>(std::move(context));
    };
    env.notify.ownAddress = [] { return 0x0100007Fu; };
    env.notify.openSocket = [this] { return bus.open(0x0100007Fu); };
    env.exitProcess = [this](int code) { events.push_back("exit " + std::to_string(code)); };
    env.flushStores = [this] { events.push_back("flush"); };
    env.screen = QSize(1024, 768);
    env.prompts = &prompts;
    return env;
  }
  /// The environment whose link thread is missing, so that nothing but the test reads or posts link records.
  MainWindowEnvironment environmentWithoutLinkThread(platform::Clock& clock = platform::steadyClock()) {
    MainWindowEnvironment env = environment(clock);
    env.makeLinkThread = [](engine::LinkThreadContext) { return std::unique_ptr<engine::CLinkThread>(); };
    return env;
  }
  /// A window on workers of its own; a window made before goes first, and then its workers.
  CCorvaneDlg& makeWindow(MainWindowEnvironment env) {
    window.reset();
    workers = std::make_unique<TerminalWorkers>(env);
    window = std::make_unique<CCorvaneDlg>(std::move(env), *workers);
    return *window;
  }
  CCorvaneDlg& startWindow() {
    makeWindow(environment());
    EXPECT_TRUE(window->OnInitDialog());
    return *window;
  }
  std::vector<std::string> panelTitles() const {
    std::vector<std::string> titles;
    for (const auto& [id, sheet] : window->PagePanels()) titles.push_back(sheet->GetSheetName().toStdString());
    return titles;
  }

  platform::ConfigStore store;
  notify::testing::BroadcastBus bus;
  FakePrompts prompts;
  std::vector<std::string> events;
  std::unique_ptr<TerminalWorkers> workers;  // outlives the window
  std::unique_ptr<CCorvaneDlg> window;
};

}  // namespace ui::testing
