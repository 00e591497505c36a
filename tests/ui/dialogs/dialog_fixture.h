// A main window stand-in with page dialogs over it: settings in memory, the time-outs on a manual clock and
// the link thread's queue read by the test.
#pragma once

#include "foundation/queue.h"
#include "platform/clock.h"
#include "platform/config_store.h"
#include "platform/timer_service.h"
#include "support/posted_records.h"
#include "support/qt_app.h"
#include "ui/dialogs/dlg_base.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPushButton>
#include <QWidget>

#include <string>
#include <vector>

namespace ui::testing {

using testsupport::PostedRecord;

class DialogFixture : public ::testing::Test {
protected:
  DialogFixture() {
    mainWindow.setGeometry(100, 100, 800, 600);
    mainWindow.show();
  }

  DialogServices services() {
    return DialogServices{store, timers, linkQueue, [this] { ++stoppedPlaying; }};
  }
  /// The records posted to the link thread since the last call.
  std::vector<PostedRecord> posted() { return testsupport::drainPosted(linkQueue); }
  /// Clicks the dialog's "Закрыть"; false when it has none shown.
  static bool ClickClose(QWidget& dialog) {
    for (QPushButton* key : dialog.findChildren<QPushButton*>())
      if (key->text() == QStringLiteral("Закрыть") && key->isVisible()) {
        key->click();
        return true;
      }
    return false;
  }
  /// Moves the clock on and lets the time-outs it brings reach the window's thread.
  void advance(platform::Clock::duration d) {
    clock.advance(d);
    timers.settle();
    QCoreApplication::processEvents();
  }

  QApplication& app = testsupport::qtApp();  // first: the widgets below need it
  platform::ManualClock clock;
  platform::TimerService timers{clock};
  platform::ConfigStore store;
  foundation::Queue linkQueue;
  int stoppedPlaying = 0;
  QWidget mainWindow;
};

}  // namespace ui::testing
