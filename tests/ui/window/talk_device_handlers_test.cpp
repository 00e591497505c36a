// The main window's talk-device handlers as the operator meets them: a call button's talk-device click
// opens the radio mode dialog of its station or the intercom mode dialog and releases command 1001;
// function key 11 toggles the intercom mode dialog; a missing talk device marks command 1001.
#include "window_fixture.h"

#include "foundation/message_codes.h"
#include "foundation/record_text.h"
#include "ui/dialogs/dlg_radio_mode.h"
#include "ui/dialogs/page_dialogs.h"
#include "ui/panel/panel_context.h"

#include <QCoreApplication>
#include <QPushButton>

namespace ui::testing {
namespace {

using namespace foundation;

class TalkDeviceHandlersTest : public WindowFixture {
protected:
  TalkDeviceHandlersTest() {
    platform::setSettingsStore(&store);
    store.setString("Radiostations", "7", "Река");
    startWindow();
    QCoreApplication::processEvents();
  }
  ~TalkDeviceHandlersTest() override {
    window.reset();
    platform::setSettingsStore(nullptr);
  }
  void post(std::uint32_t code, std::uint32_t size = 0, const void* data = nullptr) {
    window->DialogQueue().Post(code, size, data);
    window->ProcessQueuedMessages();
  }
  PageDialogs& dialogs() { return window->Dialogs(); }
};

TEST_F(TalkDeviceHandlersTest, TalkDeviceClickOpensTheDialogOfTheButton) {
  struct Case {
    const char* name;
    bool isStation;
    const char* station;
    bool radioShown;
    bool intercomShown;
  };
  for (const Case& c : {Case{"station", true, "7", true, false}, Case{"intercom", false, "", false, true}}) {
    SCOPED_TRACE(c.name);
    dialogs().RadioMode().Show(false);
    dialogs().InternalMode().Show(false);
    QPushButton* command = window->CommandButton(1001);
    command->setChecked(true);
    g_bSelectTalkDevicePending = 1;
    USER_REQUEST_MSG request{};
    request.property.isStation = c.isStation ? 1 : 0;
    copyText(request.property.stationId, c.station);

    post(GUI_BUTTON_TALK_DEVICE, sizeof request, &request);

    EXPECT_EQ(dialogs().RadioMode().IsShown(), c.radioShown);
    EXPECT_EQ(dialogs().InternalMode().IsShown(), c.intercomShown);
    EXPECT_FALSE(command->isChecked());
    EXPECT_EQ(g_bSelectTalkDevicePending.load(), 0);
    if (c.radioShown) {
      EXPECT_EQ(dialogs().RadioMode().windowTitle(), QStringLiteral("Река"));
    }
  }
}

// A device set by the engine ends the talk-device choice armed on the panel.
TEST_F(TalkDeviceHandlersTest, DeviceSetReportsEndTheArmedTalkDeviceChoice) {
  for (const std::uint32_t code : {RECEIVE_DEVICE_SET, TRANSMIT_DEVICE_SET, INTERNAL_RECEIVE_DEVICE_SET}) {
    g_bSelectTalkDevicePending = 1;
    NAME_STATE_MSG record{};
    copyText(record.szName, "7");
    post(code, sizeof record, &record);
    EXPECT_EQ(g_bSelectTalkDevicePending.load(), 0) << code;
  }
}

TEST_F(TalkDeviceHandlersTest, FunctionKeyElevenTogglesTheIntercomModeDialog) {
  post(FUNCTION_KEY_11);
  EXPECT_TRUE(dialogs().InternalMode().IsShown());
  post(FUNCTION_KEY_11);
  EXPECT_FALSE(dialogs().InternalMode().IsShown());
}

TEST_F(TalkDeviceHandlersTest, MissingTalkDeviceMarksTheTalkDeviceCommand) {
  post(TALK_DEVICE_MISSING);
  EXPECT_FALSE(window->CommandButton(1001)->icon().isNull());
  post(TALK_DEVICE_PRESENT);
  EXPECT_TRUE(window->CommandButton(1001)->icon().isNull());
}

}  // namespace
}  // namespace ui::testing
