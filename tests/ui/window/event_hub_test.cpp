// The event hub: the size check of every sized code, unknown codes, and several records in one wake.
#include "window_fixture.h"

#include "engine/support/flag_guard.h"
#include "foundation/globals.h"
#include "foundation/message_codes.h"
#include "foundation/record_text.h"
#include "foundation/trace_capture.h"
#include "ui/dialogs/dlg_status_window.h"
#include "ui/dialogs/owner_drawn_controls.h"
#include "ui/dialogs/page_dialogs.h"
#include "ui/panel/panel_context.h"
#include "ui/window/status_window.h"

#include <QPushButton>

#include <cstdlib>
#include <ctime>
#include <stdexcept>

#include <QCoreApplication>

#include <fmt/format.h>

namespace ui::testing {
namespace {

using namespace foundation;
using foundation::testing::TraceCapture;

/// Records the name of every handler the hub calls.
class RecordingHandlers : public MainWindowHandlers {
public:
  // The overrides note their name and ignore their arguments, so a record filled with zeros is
  // enough to show that a code was passed on.
  void Button_SelectTalkDevice(const LINK_MSG&) override { calls.push_back("Button_SelectTalkDevice"); }
  void Button_SelectVolume(const LINK_MSG&) override { calls.push_back("Button_SelectVolume"); }
  void RefreshDeviceDialogs() override { calls.push_back("RefreshDeviceDialogs"); }
  void RefreshRadiostationsDialog() override { calls.push_back("RefreshRadiostationsDialog"); }
  void UpdateUsbStatistic(const LINK_MSG&) override { calls.push_back("UpdateUsbStatistic"); }
  void InternalMode_DeviceSet(const LINK_MSG&) override { calls.push_back("InternalMode_DeviceSet"); }
  void RadioMode_ReceiveDeviceSet(const std::string&) override { calls.push_back("RadioMode_ReceiveDeviceSet"); }
  void RadioMode_TransmitDeviceSet(const std::string&) override { calls.push_back("RadioMode_TransmitDeviceSet"); }
  void TalkDevice_ShowMissing() override { calls.push_back("TalkDevice_ShowMissing"); }
  void TalkDevice_ShowPresent() override { calls.push_back("TalkDevice_ShowPresent"); }
  void ToggleInternalModeDialog() override { calls.push_back("ToggleInternalModeDialog"); }
  void ShowFrequencyDialog(const std::string&) override { calls.push_back("ShowFrequencyDialog"); }
  void IncomingQueue_AddCall(const INCOMING_CALL_PROPERTY_MSG&) override { calls.push_back("IncomingQueue_AddCall"); }
  void IncomingQueue_RemoveCall(const std::string&) override { calls.push_back("IncomingQueue_RemoveCall"); }
  void PropertyDialog_EndEditing(std::uint32_t) override { calls.push_back("PropertyDialog_EndEditing"); }
  void PropertyDialog_BeginEditing(std::uint32_t) override { calls.push_back("PropertyDialog_BeginEditing"); }

  // In order of arrival. Tests compare the whole vector, so an extra or repeated call fails them
  // just as a lost one does.
  std::vector<std::string> calls;
};

/// The window runs without a link thread, so that nothing but the test posts records that could fail
/// their size check.
class EventHubTest : public WindowFixture {
protected:
  EventHubTest() {
    makeWindow(environmentWithoutLinkThread());
    // Set before OnInitDialog, so that calls made during start-up already go to the recorder and
    // not to the window's own handling.
    window->SetHandlers(&handlers);
    window->OnInitDialog();
    // Lets events queued by the start-up run first. If they ran after the clearing below, their
    // calls and lines would be counted in the test.
    QCoreApplication::processEvents();
    handlers.calls.clear();
    window->InformationWindow().clear();
  }
  // Neither wakes the window nor clears the list, so a test has to process the queue before it
  // reads and clear the lines itself between cases.
  QStringList infos() const { return window->InformationWindow().Lines(); }
  // Posts a record of zero bytes, which makes every text in it empty and every number 0. The size
  // is free, so that wrong lengths can be sent too.
  void post(std::uint32_t code, std::uint32_t size) {
    const std::vector<std::byte> zeros(size);
    // Size 0 goes with an explicit null, because data() of an empty vector may or may not be null.
    window->DialogQueue().Post(code, size, size ? zeros.data() : nullptr);
  }

  RecordingHandlers handlers;
};

TEST_F(EventHubTest, EverySizedCodeReachesItsHandlerOnlyWithItsExactSize) {
  struct Case {
    std::uint32_t code;
    std::uint32_t size;
    const char* handler;  // none: the window shows it itself, with a line in the information window
  };
  // The sizes are written out as numbers, not as sizeof, so a record whose layout changes fails
  // here instead of moving the expectation along with it.
  const Case cases[] = {
      {CONNECTION_RELEASED, 2560, nullptr},
      {CONNECTION_OUTGOING, 1320, nullptr},
      {CONNECTION_INCOMING, 1344, "IncomingQueue_AddCall"},
      {CONNECTION_CLEARED, 2560, "IncomingQueue_RemoveCall"},
      {CONNECTION_ESTABLISHED, 2408, "IncomingQueue_RemoveCall"},
      {CONNECTION_HELD, 1592, nullptr},
      {CONNECTION_HELD_2, 1592, nullptr},
      {CONNECTION_RETRIEVED, 1592, nullptr},
      {CONNECTION_RETRIEVED_2, 1592, nullptr},
      {CONNECTION_HOLD_REFUSED, 1592, nullptr},
      {CONNECTION_REMOTE_HELD, 1592, nullptr},
      {CONNECTION_REMOTE_RETRIEVED, 1592, nullptr},
      {INCOMING_TRANSFER_TIMEOUT, 1344, nullptr},
      {INTERFACE_EXTERNAL_CHANNEL_FREE, 152, nullptr},
      {CONNECTION_ESTABLISHED_2, 2408, "IncomingQueue_RemoveCall"},
      {CONFERENCE_JOINED, 2408, "IncomingQueue_RemoveCall"},
      {CONFERENCE_MEMBER_JOINED, 2408, "IncomingQueue_RemoveCall"},
      {CONFERENCE_CREATED, 2408, "IncomingQueue_RemoveCall"},
      {CARRIER_LOST, 152, nullptr},
      {CONNECTION_REMOTE_HELD_2, 1592, nullptr},
      {CONFERENCE_MEMBER_ADDED, 2408, "IncomingQueue_RemoveCall"},
      {RADIO_SQUELCH_ON, 152, nullptr},
      {INTERFACE_RADIOSTATION_FREE, 152, nullptr},
      {INTERFACE_EXTERNAL_CHANNEL_BUSY, 152, nullptr},
      {INTERFACE_RADIOSTATION_BUSY, 152, nullptr},
  };
  // In test mode the channel handlers write a line for every report, so that each case shows it arrived.
  engine::test::FlagGuard testMode{g_bTerminalTestMode, 1};
  for (const Case& c : cases) {
    SCOPED_TRACE(fmt::format("{:#06x}", c.code));
    // Made anew for each code, so the count of dropped records starts from zero every time.
    TraceCapture capture;
    // One record is too short and one too long. For a size of 2560 these are 2556 and 2564; both
    // must be dropped, which shows that the check is for equality and not for a minimum.
    for (const std::uint32_t wrong : {c.size - 4, c.size + 4}) post(c.code, wrong);
    window->ProcessQueuedMessages();
    EXPECT_TRUE(handlers.calls.empty());
    EXPECT_EQ(capture.count("dropped: wrong size"), 2u);
    post(c.code, c.size);
    window->ProcessQueuedMessages();
    if (c.handler != nullptr)
      EXPECT_EQ(handlers.calls, std::vector<std::string>{c.handler});
    else
      EXPECT_TRUE(handlers.calls.empty() && !infos().empty());
    // Without this the next case would fail its check that the wrong sizes reached no handler, and
    // a line left over could pass for its own.
    handlers.calls.clear();
    window->InformationWindow().clear();
  }
}

TEST_F(EventHubTest, ShortRecordsOfUncheckedCodesAreDroppedAndUnknownCodesTraced) {
  TraceCapture capture;
  post(RADIO_GROUP_STATION_SELECTED, 200);  // shorter than the record the handler reads
  post(USB_SOUND_THREAD_STARTED, 100);
  // A code without a handler gets a trace of its own and is not counted among the wrong sizes,
  // which is why that count below is 2 and not 3.
  post(0x44FF, 4);
  window->ProcessQueuedMessages();
  EXPECT_TRUE(handlers.calls.empty());
  EXPECT_EQ(capture.count("dropped: wrong size"), 2u);
  EXPECT_EQ(capture.count("DIALOG message 000044FF has no handler"), 1u);

  // The same two codes are now sent with full records. The capture is still the first one, so its
  // count staying at 2 means that neither was dropped.
  RADIO_GROUP_SELECTION_MSG selection{};
  copyText(selection.szGroupId, "G1");
  copyText(selection.szStationId, "101");
  window->DialogQueue().Post(RADIO_GROUP_STATION_SELECTED, sizeof selection, &selection);
  ADDRESS_MSG device{};
  copyText(device.szAddress, "headset #1");
  window->DialogQueue().Post(USB_SOUND_THREAD_STARTED, sizeof device, &device);
  window->ProcessQueuedMessages();
  EXPECT_EQ(handlers.calls, std::vector<std::string>{"RefreshDeviceDialogs"})
      << "the selection is the window's own work; a started sound thread refreshes the device dialogs";
  EXPECT_TRUE(window->Web().IsWebPageTimerRunning()) << "a started sound thread restarts the device-page refresh";
  EXPECT_EQ(capture.count("dropped: wrong size"), 2u) << "the full records are taken";
}

TEST_F(EventHubTest, RecordsQueuedWhileTheWindowIsBusyAreHandledInOneWakeInOrder) {
  // All three are posted before the event loop runs, so they wait in the queue together. The
  // percent signs would spoil the text if it were used as a format.
  for (const char* text : {"first %s", "second 100%", "third"})
    window->DialogQueue().Post(INFO_MESSAGE, static_cast<std::uint32_t>(std::strlen(text) + 1), text);
  QCoreApplication::processEvents();
  EXPECT_EQ(infos(), (QStringList{"first %s", "second 100%", "third"})) << "printed as they stand";
  window->ProcessQueuedMessages();
  EXPECT_EQ(infos().size(), 3) << "the second wake finds the queue empty";
}

TEST_F(EventHubTest, TransmitTimeIsShownAsMinutesSecondsAndHundredths) {
  struct Case {
    std::uint32_t ms;
    const char* shown;
  };
  // 61500 ms is 61 s and 500 ms, shown as 01:01.50. 3661230 ms is 61 min, 1 s and 230 ms; whole
  // hours are left out, so the 61 minutes appear as 01 and the text is 01:01.23.
  for (const Case c : {Case{61500, "01:01.50"}, Case{3'661'230, "01:01.23"}, Case{0, "00:00.00"}}) {
    RADIO_TRANSMIT_TIME_MSG record{};
    copyText(record.szStationId, "101");
    record.duration = c.ms;
    window->DialogQueue().Post(RADIOSTATION_TRANSMIT_TIME, sizeof record, &record);
    window->ProcessQueuedMessages();
    EXPECT_TRUE(infos().contains(QStringLiteral("Продолжительность: ") + c.shown)) << infos().join('|').toStdString();
  }
}

TEST_F(EventHubTest, InformationWindowKeepsItsCapAndShowsTheLastLine) {
  StatusWindow& info = window->InformationWindow();
  for (const int testMode : {0, 1}) {
    SCOPED_TRACE(testMode);
    info.clear();
    const int cap = testMode ? StatusWindow::kTestModeLineCap : StatusWindow::kLineCap;
    // The first cap + 1 lines go in without loss. Each of the other nine removes one line and adds
    // one, so the count stays at cap + 1 and the last line is number cap + 9.
    for (int i = 0; i < cap + 10; ++i) info.Print("line " + std::to_string(i), testMode != 0);
    EXPECT_EQ(info.count(), cap + 1) << "one line is dropped before each append over the cap";
    EXPECT_EQ(info.item(info.count() - 1)->text(), QString("line %1").arg(cap + 9));
  }
  info.clear();
  // An empty text still makes one empty line. In the second text each newline ends a line, so
  // "a\nb\n\n" gives a, b and one empty line, not two.
  info.Print("", false);
  info.Print("a\nb\n\n", false);
  EXPECT_EQ(info.Lines(), (QStringList{"", "a", "b", ""}));
}

TEST_F(EventHubTest, HeartbeatIsAnsweredWithTheWindowsTime) {
  // Stored after the window has started, so the title checked at the end must have been made since
  // then.
  store.setString("Parameters", "TerminalDescription", "Пульт 1");
  const std::uint64_t heartbeat = 0;
  window->DialogQueue().Post(LINK_HEARTBEAT, sizeof heartbeat, &heartbeat);
  window->ProcessQueuedMessages();
  LINK_MSG ack;
  // Skips other records the window has posted to the link. The loop also ends when the queue runs
  // empty, and the next check then reports the missing answer.
  while (window->LinkQueue().Get(ack) && ack.code != DIALOG_ACK) {}
  ASSERT_EQ(ack.code, DIALOG_ACK);
  ASSERT_EQ(ack.size, 4u);
  std::int32_t seconds = 0;
  // The payload is raw bytes with no promise of alignment for an int, so it is copied out and not
  // read through a cast pointer.
  std::memcpy(&seconds, ack.data.get(), sizeof seconds);
  // The two-second margin allows for the clock moving on between the answer and this check.
  EXPECT_LE(std::abs(seconds - static_cast<std::int32_t>(std::time(nullptr))), 2);
  EXPECT_TRUE(window->windowTitle().startsWith(QStringLiteral("Пульт 1 ")));
}

TEST_F(EventHubTest, CommandsSoundTheClickAndActOnTheirFlags) {
  // Empties the link queue while it counts, so each call tells only of the clicks since the call
  // before. Other records in the queue are lost.
  const auto clicks = [&] {
    int n = 0;
    LINK_MSG msg;
    while (window->LinkQueue().Get(msg)) n += msg.code == KEY_CLICK_SOUND ? 1 : 0;
    return n;
  };
  window->InitCommonPanel();  // the start-up without a link thread stops before the column
  // The result is dropped: this only removes what the start-up has queued, so that the first count
  // below starts from nothing.
  clicks();
  // The column keeps these two hidden and disabled until another part of the window offers them.
  for (const int id : {1029, 1030}) {
    EXPECT_FALSE(window->CommandButton(id)->isEnabled()) << id;
    window->CommandButton(id)->setEnabled(true);
  }
  window->CommandButton(1030)->click();
  EXPECT_EQ(g_bMicrophoneMode.load(), 1);
  window->CommandButton(1030)->click();
  EXPECT_EQ(g_bMicrophoneMode.load(), 0);
  window->CommandButton(1001)->click();
  EXPECT_EQ(g_bSelectTalkDevicePending.load(), 1);
  window->CommandButton(1001)->click();
  EXPECT_EQ(g_bSelectTalkDevicePending.load(), 0);
  // Two presses of each of the two keys make four clicks, one for each press, whether it switched
  // its flag on or off.
  EXPECT_EQ(clicks(), 4);
  window->CommandButton(1027)->setEnabled(true);
  window->CommandButton(1027)->click();
  EXPECT_EQ(clicks(), 2) << "a refused talk-device switch clicks twice";
  EXPECT_FALSE(window->IsAdditionalHeadsetOn());
  window->DialogQueue().Post(TALK_DEVICE_OFF);  // the headset went: the switch stays off, refused or not
  window->ProcessQueuedMessages();
  EXPECT_FALSE(window->IsAdditionalHeadsetOn());
  EXPECT_FALSE(window->CommandButton(1027)->isEnabled());
  clicks();
  window->CommandButton(1029)->click();
  EXPECT_TRUE(window->InformationDialog().isVisible());
  window->CommandButton(1019)->click();
  EXPECT_TRUE(window->Dialogs().IncomingQueue().isVisible());
  window->CommandButton(1004)->click();
  EXPECT_TRUE(window->Dialogs().Notebook().isVisible());
  // The second press of the same key closes the dialog again.
  window->CommandButton(1004)->click();
  EXPECT_FALSE(window->Dialogs().Notebook().isVisible());
  window->CommandButton(1021)->click();
  EXPECT_TRUE(window->Dialogs().Dialer().isVisible());
}

TEST_F(EventHubTest, TheFrequencyDialogRequestOpensTheDialerInItsRetuneMode) {
  // Without the recorder the window does the work itself, so the dialog really opens.
  window->SetHandlers(nullptr);
  // Two bytes: the digit and its terminating zero.
  window->DialogQueue().Post(GUI_FREQUENCY_DIALOG, 2, "5");
  window->ProcessQueuedMessages();
  EXPECT_TRUE(window->Dialogs().Dialer().isVisible());
  EXPECT_TRUE(window->Dialogs().Dialer().IsRetuneMode());
}

TEST_F(EventHubTest, WithoutHandlersOfTheirOwnTheWindowsCallsComeAndGoInTheIncomingQueue) {
  window->SetHandlers(nullptr);
  INCOMING_CALL_PROPERTY_MSG call{};
  copyText(call.szToken, "queued-token");
  copyText(call.szAddress, "10.3.3.3");
  window->DialogQueue().Post(CONNECTION_INCOMING, sizeof call, &call);
  window->ProcessQueuedMessages();
  CDlgIncomingQueue& queue = window->Dialogs().IncomingQueue();
  // An ASSERT, since the next line reads row 0 and must not run on an empty list.
  ASSERT_EQ(queue.List().RowCount(), 1);
  EXPECT_EQ(queue.GetTokenAt(0), "queued-token");
  EXPECT_EQ(queue.windowTitle(), "Очередь входящих вызовов - 1");

  // Carries the same token and address as the call that was queued, so that the row can be matched
  // and removed.
  CONNECTION_CLEARED_PROPERTY_MSG cleared{};
  copyText(cleared.szToken, "queued-token");
  copyText(cleared.szAddress, "10.3.3.3");
  window->DialogQueue().Post(CONNECTION_CLEARED, sizeof cleared, &cleared);
  window->ProcessQueuedMessages();
  EXPECT_EQ(queue.List().RowCount(), 0);
  EXPECT_EQ(queue.windowTitle(), "Очередь входящих вызовов - 0");
}

/// Fails the first incoming call it is given with an exception, the second with something that is none.
class FailingHandlers final : public RecordingHandlers {
public:
  void IncomingQueue_AddCall(const INCOMING_CALL_PROPERTY_MSG&) override {
    // Counted before anything is thrown, so a failed call moves the counter on too and the third
    // one passes.
    const int count = held++;
    if (count == 0) throw std::runtime_error("no such call");
    // An int is not a std::exception, so only a handler that catches everything can stop it.
    if (count == 1) throw count;
  }
  int held = 0;
};

TEST_F(EventHubTest, ARecordWhoseHandlerThrowsIsTracedAndTheNextOnesStillRun) {
  FailingHandlers failing;
  window->SetHandlers(&failing);
  TraceCapture capture;
  // Three records wait for a single wake, so the third is reached only if the failures of the
  // first two do not end the loop.
  for (int i = 0; i < 3; ++i) post(CONNECTION_INCOMING, sizeof(INCOMING_CALL_PROPERTY_MSG));
  window->ProcessQueuedMessages();
  EXPECT_EQ(failing.held, 3);
  EXPECT_EQ(capture.count("failed and was dropped: no such call"), 1u);
  // The shorter text matches both traces: the first, which goes on with the exception's message,
  // and the second, which has no message to give.
  EXPECT_EQ(capture.count("failed and was dropped"), 2u);
  // The window outlives this local object, so it must not be left pointing at it.
  window->SetHandlers(&handlers);
}

}  // namespace
}  // namespace ui::testing
