// The radio stations, intercom, station set and intercom mode dialogs as the operator sees them: filled from
// the settings, shown and drawn, every label, button, group title and list header shows whole.
#include "talk_dialog_fixture.h"
#include "ui/window/label_check.h"

#include "ui/dialogs/dlg_internal.h"
#include "ui/dialogs/dlg_radio_mode.h"
#include "ui/dialogs/dlg_radiostation_set.h"
#include "ui/dialogs/dlg_radiostations.h"

#include <QCoreApplication>
#include <QImage>

#include <functional>
#include <memory>

namespace ui::testing {
namespace {

constexpr const char* kIntercom = "InternalCommunicationControl";

/// Two stations, the second the first's reserve, on a control channel with headsets and microphones; the
/// intercom with a headset and the telephone handset.
class TalkDialogTextsTest : public TalkDialogFixture {
protected:
  TalkDialogTextsTest() {
    store.setString(Section("1"), "Control", "26*radio control #1");
    store.setString(Section("1"), "Headset1", "headset #1");
    store.setString(Section("1"), "MicHeadset1", "headset #1");
    store.setString(Section("1"), "Pair", "2");
    store.setInteger(Section("2"), "Status", 2);
    store.setString(Section("2"), "Pair", "1");
    store.setString(kIntercom, "Headset1", "headset #1");
    store.setString(kIntercom, "Telephone", "handset #1");
    store.setString(kIntercom, "MicTelephone", "handset #1");
    devices.playing = {"headset #1", "handset #1"};
    devices.all = {"headset #1", "handset #1"};
    devices.radioControl = {"radio control #1"};
  }

  void addStations() {
    AddStation("1", "Диспетчерская северная");
    AddStation("2", "Резерв северной");
  }
};

TEST_F(TalkDialogTextsTest, EveryTextShowsWholeOnceFilledAndShown) {
  struct Case {
    const char* name;
    bool stations;
    std::function<std::unique_ptr<CDlgBase>()> open;  // built and filled, not yet shown
  };
  const auto openStationSet = [this] {
    auto dialog = std::make_unique<CDlgRadiostationSet>(&mainWindow, services());
    dialog->Create();
    dialog->Fill();
    return std::unique_ptr<CDlgBase>(std::move(dialog));
  };
  const Case cases[] = {
      {"radio stations", true,
       [this] {
         auto dialog = std::make_unique<CDlgRadiostations>(&mainWindow, services(), devices, nullptr);
         dialog->Create();
         dialog->Refresh();
         return std::unique_ptr<CDlgBase>(std::move(dialog));
       }},
      {"intercom", true,
       [this] {
         auto dialog = std::make_unique<CDlgInternal>(&mainWindow, services(), devices, nullptr);
         dialog->Create();
         dialog->Refresh();
         return std::unique_ptr<CDlgBase>(std::move(dialog));
       }},
      {"station set", true, openStationSet},
      {"station set without stations", false, openStationSet},
      {"intercom mode", true,
       [this] {
         auto dialog = std::make_unique<CDlgInternalMode>(&mainWindow, services(), devices);
         dialog->Create();
         return std::unique_ptr<CDlgBase>(std::move(dialog));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    store.deleteSection("Radiostations");
    if (c.stations) addStations();
    const std::unique_ptr<CDlgBase> dialog = c.open();
    dialog->Show(true);
    QCoreApplication::processEvents();
    EXPECT_FALSE(dialog->grab().toImage().isNull());
    EXPECT_EQ(TextsNotWhole(*dialog), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace ui::testing
