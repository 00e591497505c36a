// A rebuild of the panels ("Обновить", a page renamed or moved) keeps what the buttons show of their terminals,
// lines and calls, and asks the notify thread for the current state of every button's terminal.
#include "panel_window_fixture.h"

#include "foundation/message_codes.h"
#include "notify/notify_fixture.h"
#include "ui/panel/blink_mode.h"
#include "support/wait_until.h"
#include "ui/dialogs/dlg_internal.h"
#include "ui/dialogs/page_dialogs.h"

#include <QComboBox>

#include <arpa/inet.h>

namespace ui::testing {
namespace {

using foundation::LINK_MSG;

constexpr int kHeadset1Box = 1156;

class PanelRebuildTest : public PanelWindowFixture {
protected:
  void reload() {
    window->DialogQueue().Post(foundation::GUI_PAGES_RELOAD);
    window->ProcessQueuedMessages();
  }
};

TEST_F(PanelRebuildTest, AReloadKeepsTheCallTheTerminalAndTheLineShownOnTheirButtons) {
  add(buttonRecord("Пульт 7", "10.0.0.7"), 1, 1);
  add(buttonRecord("Пульт 8", "10.0.0.8"), 20, 1);
  add(buttonRecord("Пульт 9", "10.0.0.9"), 40, 1);
  // A call on the first, the second terminal ready, the third unavailable.
  button("Пульт 7").SetState(2);
  button("Пульт 7").SwitchOn();
  window->Button_SetBlinkMode(button("Пульт 7").buttonId, kBlink250);
  button("Пульт 8").SetState(1);
  window->Button_SetBlinkMode(button("Пульт 8").buttonId, kBlinkSteady);
  button("Пульт 9").SetState(0);
  const std::uint32_t oldId = button("Пульт 7").buttonId;

  reload();

  ASSERT_NE(button("Пульт 7").buttonId, oldId) << "the buttons were built anew";
  EXPECT_EQ(button("Пульт 7").GetState(), 2u);
  EXPECT_TRUE(button("Пульт 7").IsOn());
  EXPECT_EQ(button("Пульт 7").GetBlinkMode() & 0xFu, kBlink250);
  EXPECT_EQ(button("Пульт 8").GetState(), 1u);
  EXPECT_EQ(button("Пульт 8").GetBlinkMode() & 0xFu, kBlinkSteady);
  EXPECT_EQ(button("Пульт 9").GetState(), 0u);
  // The other threads' copy of the buttons follows the rebuilt ones.
  EXPECT_EQ(window->Button_FindByAddress("10.0.0.7"), button("Пульт 7").buttonId);
}

TEST_F(PanelRebuildTest, AReloadAsksTheNotifyThreadForTheStateOfEachButtonsTerminal) {
  add(buttonRecord("Пульт 7", "10.0.0.7"), 1, 1);
  platform::ManualClock peerClock;
  notify::testing::Terminal peer(bus, peerClock, "10.0.0.7");
  window->NotifyThread()->Resume();  // the fixture's start stops before it, for want of a link thread
  const auto heardOf = [&] {
    LINK_MSG msg;
    bool heard = false;
    while (window->LinkQueue().Get(msg))
      heard = heard || (msg.code == foundation::HOST_STATE_UPDATE &&
                        reinterpret_cast<const foundation::HOST_STATE_MSG*>(msg.data.get())->address == peer.address);
    return heard;
  };
  // The peer announces itself once and is heard as new.
  peer.run(foundation::NOTIFY_SEND_STATE);
  ASSERT_TRUE(testsupport::waitUntil(heardOf));
  EXPECT_FALSE(heardOf()) << "the peer is announced only when it is new";

  reload();
  EXPECT_TRUE(testsupport::waitUntil(heardOf)) << "the rebuild asked for the peer's state";
}

/// The intercom listens on "headset #1" in mode 0 and on "headset #2" in mode 1.
class IntercomModeTest : public PanelWindowFixture {
protected:
  IntercomModeTest() {
    platform::setSettingsStore(&settings);
    settings.setString("InternalCommunicationControl", "Headset1", "headset #1");
    settings.setString("InternalCommunicationControl", "Headset2", "headset #2");
    settings.setInteger("InternalCommunicationControl", "ReciveMode", 0);
  }
  ~IntercomModeTest() override { platform::setSettingsStore(nullptr); }

  std::string requestSpeaker() {
    return std::string(foundation::fieldText(window->ConnectionButtonRequest("10.0.0.7").property.speaker));
  }

  platform::ConfigStore settings;
};

TEST_F(IntercomModeTest, TheCallLayersButtonRequestFollowsTheIntercomModeAtOnce) {
  add(buttonRecord("Пульт 7", "10.0.0.7"), 1, 1);
  ASSERT_EQ(requestSpeaker(), "headset #1");
  // The intercom mode dialog's press: the link thread moved the calls and tells the window.
  settings.setInteger("InternalCommunicationControl", "ReciveMode", 1);
  window->DialogQueue().Post(foundation::INTERNAL_RECEIVE_DEVICE_SET);
  window->ProcessQueuedMessages();
  EXPECT_EQ(requestSpeaker(), "headset #2");
  EXPECT_EQ(button("Пульт 7").GetSpeaker(), "headset #2") << "as the button's own press";
}

TEST_F(IntercomModeTest, IntercomDevicesSavedInTheIntercomDialogReachTheGeneralAnswerAtOnce) {
  add(buttonRecord("ОБЩИЙ ОТВЕТ", "", 1, 3), 1, 1);
  window->Dialogs().ShowInternalDlg();
  CDlgInternal& dialog = window->Dialogs().Internal();
  QComboBox& box = *dialog.Box(kHeadset1Box);
  box.setEditText(QStringLiteral("headset #3"));
  dialog.OnEditchangeDevice(kHeadset1Box);
  dialog.OnApply();
  const std::vector<CallButton*> answers = window->Button_GetListByFunction(3);
  ASSERT_FALSE(answers.empty());
  foundation::BUTTON_PROPERTY_MSG record{};
  ASSERT_TRUE(window->Button_GetProperty(answers.front()->buttonId, record));
  EXPECT_EQ(foundation::fieldText(record.speaker), "headset #3");
}

}  // namespace
}  // namespace ui::testing
