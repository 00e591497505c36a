// The command column: its order and layout, the dialogs its commands open, the additional headset as the
// link thread reports it and switches it, the extra functions' wiring, a button added through the
// button property dialog that is stored, comes back after a restart and places a call, and a hold key
// added there that holds the current call at its first press.
#include "window_fixture.h"

#include "engine/support/fake_endpoint.h"
#include "engine/support/fake_neighbours.h"
#include "engine/support/flag_guard.h"
#include "foundation/call_records.h"
#include "foundation/message_codes.h"
#include "foundation/record_text.h"
#include "support/recording_starter.h"
#include "support/wait_until.h"
#include "ui/dialogs/page_dialogs.h"
#include "ui/panel/call_button.h"
#include "ui/panel/operator_page.h"
#include "ui/panel/prop_sheet.h"
#include "ui/window/status_window.h"
#include "ui/window/terminal_rights.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

namespace ui::testing {
namespace {

using engine::test::FakeEndPoint;
using engine::test::FakeUsbMonitor;

using testsupport::RecordingStarter;

// Runs the window with a real link thread whose USB monitor and endpoint are fakes, and works it
// as an operator would, through clicks and dialogs. A click goes from the window to the link
// thread, which calls the fakes; its answers come back as queued messages. Tests therefore call
// hub to process what is queued, and wait on the endpoint's log for work done on the other thread.
// The settings store outlives a window, so a second start shows what the first one saved.
class CommandColumnTest : public WindowFixture {
protected:
  CommandColumnTest() { usb.soundDevices = {"headset #1"}; }
  /// The window's link thread uses the fakes below: it ends first.
  ~CommandColumnTest() override { window.reset(); }

  /// A window whose link thread has the fake USB monitor and an endpoint that records its calls.
  CCorvaneDlg& start() {
    MainWindowEnvironment env = environment();
    // The window calls this factory when it starts its link thread; the context it hands over is
    // kept except for the two parts replaced here.
    env.makeLinkThread = [this](engine::LinkThreadContext context) {
      context.usbMonitor = &usb;
      context.makeEndPoint = [this]() -> std::unique_ptr<engine::EndPointPort> {
        auto endPoint = std::make_unique<FakeEndPoint>();
        // The token the next call gets; reports about that call must carry the same one.
        endPoint->nextCallToken = "call-1";
        // The raw pointer is noted before ownership passes to the caller. It is good only while
        // the link thread that owns the endpoint lives, so after a restart only the last entry may
        // be used.
        endPoints.push_back(endPoint.get());
        return endPoint;
      };
      return std::make_unique<engine::CLinkThread>(std::move(context));
    };
    env.programs = &starter;
    makeWindow(std::move(env));
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and this function
    // returns a reference.
    EXPECT_TRUE(window->OnInitDialog());
    hub();
    return *window;
  }
  // Qt events and window messages can each give rise to the other, so both are processed in turn,
  // three times. It does not wait for another thread; tests that need that put it inside
  // waitUntil.
  void hub() {
    for (int i = 0; i < 3; ++i) {
      QCoreApplication::processEvents();
      window->ProcessQueuedMessages();
    }
  }
  bool informed(const char* text) const {
    // The lines are joined and searched as one text, so a part of a line is enough for a match.
    return window->InformationWindow().Lines().join('\n').contains(QString::fromUtf8(text));
  }

  FakeUsbMonitor usb;
  RecordingStarter starter;
  std::vector<FakeEndPoint*> endPoints;  // one for each link thread, added as it is built
};

TEST_F(CommandColumnTest, ColumnStandsInOrderAndItsCommandsOpenTheirDialogs) {
  CCorvaneDlg& w = start();
  const int x = w.CommandButton(1001)->x();
  for (std::size_t i = 0; i < CCorvaneDlg::kCommandIds.size(); ++i) {
    const QPushButton* button = w.CommandButton(CCorvaneDlg::kCommandIds[i]);
    ASSERT_NE(button, nullptr);
    // Each key is 52 high on a pitch of 55, which leaves a gap of 3: the key at index 2 stands at
    // 55 * 2 + 20 = 130.
    EXPECT_EQ(button->geometry(), QRect(x, 55 * static_cast<int>(i) + 20, 60, 52)) << CCorvaneDlg::kCommandIds[i];
  }
  for (const int id : {1029, 1030}) {
    EXPECT_TRUE(w.CommandButton(id)->isHidden()) << id;
    EXPECT_FALSE(w.CommandButton(id)->isEnabled()) << id;
  }
  EXPECT_FALSE(w.CommandButton(1027)->isEnabled()) << "one headset: no additional one to switch to";

  w.CommandButton(1204)->click();
  EXPECT_TRUE(w.Dialogs().AdvancedOptions().isVisible());
  w.CommandButton(1204)->click();
  EXPECT_FALSE(w.Dialogs().AdvancedOptions().isVisible());
}

TEST_F(CommandColumnTest, AnArmedClickModeShowsPlainlyUntilItIsCancelled) {
  CCorvaneDlg& w = start();
  for (const int id : {1001, 1020}) {
    SCOPED_TRACE(id);
    QPushButton& key = *w.CommandButton(id);
    const QPoint face(6, key.height() - 6);  // beside the label, inside the edge
    // The idle colour is taken from the running style before the click, so the last comparison
    // does not depend on a fixed colour.
    const QColor idle = key.grab().toImage().pixelColor(face);
    key.click();
    ASSERT_TRUE(key.isChecked());
    EXPECT_EQ(key.grab().toImage().pixelColor(face), QColor(0xff, 0xc0, 0x00)) << "armed: amber";
    EXPECT_TRUE(id == 1001 ? g_bSelectTalkDevicePending != 0 : g_bSelectVolumePending != 0);
    // The second click also brings the global flag back to 0; it outlives the window and would
    // otherwise reach the next test.
    key.click();
    EXPECT_EQ(key.grab().toImage().pixelColor(face), idle) << "cancelled: as before";
    EXPECT_EQ(id == 1001 ? g_bSelectTalkDevicePending.load() : g_bSelectVolumePending.load(), 0);
  }
}

// "Общие" toggles the sound signals dialog; the extra functions open the push-to-talk assignment.
TEST_F(CommandColumnTest, SoundSignalsAndPushToTalkAssignmentOpenFromTheWindow) {
  CCorvaneDlg& w = start();
  ASSERT_NE(w.Dialogs().Sounds(), nullptr);
  w.CommandButton(1022)->click();
  EXPECT_TRUE(w.Dialogs().Sounds()->isVisible());
  w.CommandButton(1022)->click();
  EXPECT_FALSE(w.Dialogs().Sounds()->isVisible());

  ASSERT_NE(w.Dialogs().PttAssign(), nullptr);
  w.Dialogs().AdvancedOptions().OnButton(7);
  EXPECT_TRUE(w.Dialogs().PttAssign()->isVisible());
}

TEST_F(CommandColumnTest, AdditionalHeadsetIsAnnouncedSwitchedAndTakenBack) {
  CCorvaneDlg& w = start();
  QPushButton& headset = *w.CommandButton(1027);
  const QString mainLabel = headset.text();
  // The device list changes before the message is posted, so the second headset is there when the
  // message is handled.
  usb.soundDevices = {"headset #1", "headset #2"};
  w.DialogQueue().Post(foundation::TALK_DEVICE_ON);
  hub();
  EXPECT_TRUE(headset.isEnabled());
  EXPECT_TRUE(informed("Подключена дополнительная гарнитура"));

  headset.click();
  EXPECT_TRUE(w.IsAdditionalHeadsetOn());
  // The fake has the device right after the click, with no hub between: the switch is done before
  // click returns.
  EXPECT_EQ(usb.secondOperatorDevice, "headset #2");
  EXPECT_NE(headset.text(), mainLabel);
  headset.click();
  EXPECT_FALSE(w.IsAdditionalHeadsetOn());
  EXPECT_EQ(usb.secondOperatorDevice, "");
  EXPECT_EQ(headset.text(), mainLabel);

  // The headset is switched on again first, so that its removal has to undo the switch as well as
  // disable the key.
  headset.click();
  w.DialogQueue().Post(foundation::TALK_DEVICE_OFF);
  hub();
  EXPECT_FALSE(headset.isEnabled());
  EXPECT_FALSE(w.IsAdditionalHeadsetOn());
  EXPECT_EQ(usb.secondOperatorDevice, "");
  EXPECT_TRUE(informed("Дополнительная гарнитура отключена"));
}

TEST_F(CommandColumnTest, TwoHeadsetsAtTheStartOfferTheSwitchAtOnce) {
  usb.soundDevices = {"headset #1", "headset #2"};
  EXPECT_TRUE(start().CommandButton(1027)->isEnabled());
}

TEST_F(CommandColumnTest, SwitchRefusedWithOneHeadsetKeepsTheFlagAndTheLabel) {
  CCorvaneDlg& w = start();
  QPushButton& headset = *w.CommandButton(1027);
  const QString label = headset.text();
  // A disabled button ignores click, and with one headset this key starts disabled, so it is
  // enabled by hand to get the request through.
  headset.setEnabled(true);
  headset.click();
  EXPECT_FALSE(w.IsAdditionalHeadsetOn());
  EXPECT_EQ(headset.text(), label);
  hub();  // the link thread's answer: there is no additional headset
  EXPECT_FALSE(headset.isEnabled());
}

TEST_F(CommandColumnTest, ExtraFunctionsLockThePanelsStartProgramsAndFollowTheConfigurationRight) {
  // Stored before the window starts; button 15 later runs exactly this path, without arguments.
  store.setString("Parameters", "TouchPanelCalibrate", "/usr/bin/calibrate");
  CCorvaneDlg& w = start();
  CDlgAdvancedOptions& options = w.Dialogs().AdvancedOptions();
  // The button is a toggle: the first click disables every page panel, the second enables them
  // again.
  options.Button(13)->click();
  for (const auto& [id, panel] : w.PagePanels()) EXPECT_FALSE(panel->isEnabled());
  options.Button(13)->click();
  for (const auto& [id, panel] : w.PagePanels()) EXPECT_TRUE(panel->isEnabled());
  options.Button(15)->click();
  EXPECT_EQ(starter.starts, (std::vector<std::vector<std::string>>{{"/usr/bin/calibrate"}}));

  // Reading the settings anew overwrites this global right, so the guard holds it for the length
  // of the test and then restores it.
  engine::test::FlagGuard keepRight(g_bTerminalConfigEnable, 1);
  // The changed setting takes effect only with the click on button 11. Buttons 15 and 5 then go
  // with the right, while 14 stays.
  store.setBoolean("Parameters", "Terminal Config Enable", false);
  options.Button(11)->click();  // the web service and the settings anew
  EXPECT_FALSE(options.Button(15)->isEnabled());
  EXPECT_FALSE(options.Button(5)->isEnabled());
  EXPECT_TRUE(options.Button(14)->isEnabled());
}

TEST_F(CommandColumnTest, PageEditorOpensOnTheFirstPanelAndGoesWithThePanels) {
  CCorvaneDlg& w = start();
  CPropSheet* editor = w.OpenPanelEditor();
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->windowTitle(), QStringLiteral("Настройки панели оперативной связи"));
  EXPECT_EQ(&editor->Panel(), w.PagePanels().begin()->second);
  EXPECT_EQ(editor->PagesPage().List().topLevelItemCount(), editor->Panel().pageCount());
  std::vector<std::string> talkDevices;
  // Loading replaces the panels, so the editor pointer from above must not be used after this
  // line.
  w.LoadPagePanels(talkDevices);
  EXPECT_EQ(w.PanelEditor(), nullptr) << "the editor never outlives the panel it edits";
}

TEST_F(CommandColumnTest, ButtonAddedThroughTheDialogIsStoredAndCallsAfterARestart) {
  start();
  OperatorSheet& panel = *window->PagePanels().begin()->second;
  const std::uint32_t pageId = static_cast<OperatorPage*>(panel.pageAt(0))->GetPageId();
  CDlgButtonProperty& dialog = window->Dialogs().ButtonProperty();
  // Page_AddButton does not return until the dialog is closed. The entries are therefore queued
  // beforehand and run inside the dialog's own event loop.
  QTimer::singleShot(0, &dialog, [&] {
    dialog.CaptionEdit().setText(QStringLiteral("Склад"));
    dialog.AddressEdit().setText(QStringLiteral("10.77.77.9"));
    // The index counts from zero and the stored type from one: index 1 comes back as type 2 after
    // the restart.
    dialog.SetTypeIndex(1);
    dialog.ActionButton().click();
  });
  window->Page_AddButton({pageId, 2, 1, 0});
  ASSERT_NE(window->Button_FindByCaption("Склад", nullptr, nullptr), nullptr);
  EXPECT_TRUE(prompts.messages.empty());

  // The old window and its link thread end before the new start, so the button found next can only
  // come from the store.
  window.reset();
  start();
  CallButton* button = window->Button_FindByCaption("Склад", nullptr, nullptr);
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->GetAddress(), "10.77.77.9");
  EXPECT_EQ(button->GetType(), 2u);
  EXPECT_EQ(button->GetColumn(), 2);
  ASSERT_FALSE(endPoints.empty());
  // The last endpoint belongs to the second start; the first one went with its window.
  FakeEndPoint& endPoint = *endPoints.back();
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_TRUE(testsupport::waitUntil([&] { return endPoint.log().count("MakeCall") > 0; }));
}

TEST_F(CommandColumnTest, HoldKeyAddedThroughTheDialogHoldsTheCurrentCallAtItsFirstPress) {
  start();
  OperatorSheet& panel = *window->PagePanels().begin()->second;
  foundation::BUTTON_PROPERTY_MSG record = buttonRecord("Склад", "10.77.77.9");
  record.column = record.row = 1;
  ASSERT_TRUE(panel.AddAndSaveButton(record, static_cast<OperatorPage*>(panel.pageAt(0))));
  // The button was added on the panel directly and not through the window, so the window's index
  // must be rebuilt before the caption can be found.
  window->RefreshButtonIndex();
  CallButton* party = window->Button_FindByCaption("Склад", nullptr, nullptr);
  ASSERT_NE(party, nullptr);
  ASSERT_FALSE(endPoints.empty());
  FakeEndPoint& endPoint = *endPoints.back();
  const auto shown = [&](std::uint32_t state) {
    return testsupport::waitUntil([&] {
      // Each poll processes messages, because the button changes only when this thread handles the
      // link thread's report.
      hub();
      return party->GetState() == state;
    });
  };
  QTest::mouseClick(party, Qt::LeftButton);
  // The call must exist before it is reported established, or the token below would belong to no
  // call.
  ASSERT_TRUE(testsupport::waitUntil([&] { return endPoint.log().count("MakeCall") > 0; }));
  // The far end answers: the call layer reports the call established.
  foundation::CONNECTION_ESTABLISHED_PROPERTY_MSG established{};
  foundation::copyText(established.szToken, "call-1");
  foundation::copyText(established.szRemoteName, "10.77.77.9");
  // Posted to the link thread's queue, not the window's: the thread takes the call as established
  // first and then tells the window.
  window->LinkQueue().Post(foundation::ENDPOINT_CONNECTION_ESTABLISHED, sizeof established, &established);
  ASSERT_TRUE(shown(2)) << "the call is up on its button";

  const std::uint32_t pageId = static_cast<OperatorPage*>(panel.pageAt(0))->GetPageId();
  CDlgButtonProperty& dialog = window->Dialogs().ButtonProperty();
  QTimer::singleShot(0, &dialog, [&] {
    dialog.CaptionEdit().setText(QStringLiteral("Удерж"));
    dialog.AddressEdit().setText(QStringLiteral("9001"));  // every key has an address
    // Function 1 makes this a hold key; the address typed above is not called.
    dialog.SetFunction(1);
    dialog.ActionButton().click();
  });
  window->Page_AddButton({pageId, 3, 1, 0});
  CallButton* hold = window->Button_FindByCaption("Удерж", nullptr, nullptr);
  ASSERT_NE(hold, nullptr);
  EXPECT_TRUE(prompts.messages.empty());
  QTest::mouseClick(hold, Qt::LeftButton);
  EXPECT_TRUE(testsupport::waitUntil([&] {
    engine::test::FakeConnection* call = endPoint.connection("call-1");
    // The connection is looked up anew at each poll and may be null. A count of exactly one also
    // shows that the press did not hold the call twice.
    return call != nullptr && call->log().count("HoldCall") == 1;
  })) << "the first press holds the call";
  EXPECT_TRUE(shown(5)) << "and its button shows it held";
}

}  // namespace
}  // namespace ui::testing
