// The dispatch thread: call-button and page-menu events into link requests and window notices, with the
// operator's pending function modes.
#include "foundation/dispatch_thread.h"

#include "foundation/host_address.h"
#include "foundation/message_codes.h"
#include "foundation/records.h"
#include "foundation/trace_capture.h"
#include "platform/mailbox.h"

#include <arpa/inet.h>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <vector>

namespace foundation {
namespace {

using namespace std::chrono_literals;

// A message copied off a queue, code and bytes, so that a test can still look at it once the
// LINK_MSG it came in has been reused for the next Get.
struct Posted {
  std::uint32_t code;
  std::vector<std::byte> data;
  bool operator==(std::uint32_t c) const { return code == c; }
};

/// The main window's queue; a post of the code `refused` throws, as a failing allocation would.
class WindowQueue final : public Queue {
public:
  // Atomic because the test thread sets it while the dispatch thread reads it in Post. A test sets
  // it before posting the event whose notice is to fail.
  std::atomic<std::uint32_t> refused{0};

  // Throws before the base class is reached, so a refused message never enters the queue and the
  // exception surfaces in the dispatch thread, in the middle of handling the event.
  bool Post(std::uint32_t code, std::uint32_t size, const void* data) override {
    if (code == refused.load()) throw std::runtime_error("window queue refused");
    return Queue::Post(code, size, data);
  }
};

/// The dispatch thread on its own thread; its two output queues wake the test thread.
class DispatchThreadTest : public ::testing::Test {
protected:
  // The order matters: the host address and both output targets are in place before the thread
  // runs, m_events can only be aimed once CreateThread has given a thread id, and ResumeThread
  // comes last so that the thread starts with all three queues connected.
  DispatchThreadTest() {
    setHostAddressProvider([] { return std::optional<std::uint32_t>(inet_addr("10.0.0.5")); });
    m_window.SetTarget(m_box.owner(), nullptr, QUEUE_WAKE_DIALOG);
    m_link.SetTarget(m_box.owner(), nullptr, QUEUE_WAKE_LINK);
    m_thread.CreateThread();
    m_events.SetTarget(m_thread.ThreadId(), nullptr, QUEUE_WAKE_DISPATCH);
    m_thread.ResumeThread();
  }
  // The address provider and the next-click flags are globals that outlive the fixture. They are
  // reset only after the wait for the thread's exit, so a late event cannot set a flag again and
  // leak it into the next test.
  ~DispatchThreadTest() override {
    m_thread.PostQuit();
    m_thread.WaitForExit(10s);
    setHostAddressProvider({});
    g_bNextClickPriority.store(0);
    g_bNextClickFrequency.store(0);
  }

  // The address follows from the low byte of the id: Key(7) calls 10.0.0.7. Type 1 is a momentary
  // key and type 2, the default, a latching one.
  static USER_REQUEST_MSG Key(std::uint32_t id, std::uint32_t type = 2, std::uint32_t function = 0) {
    USER_REQUEST_MSG request{};
    request.property.buttonId = id;
    request.property.type = type;
    request.property.function = function;
    copyText(request.property.address, fmt::format("10.0.0.{}", id & 0xFF));
    return request;
  }
  // A function key carries its number twice, in the function field and in the id beside the
  // special-button bit.
  static USER_REQUEST_MSG Function(std::uint32_t number) { return Key(kSpecialButtonIdBit | number, 1, number); }

  // Silent codes are the default so that KEY_CLICK_SOUND stays out of the expected link codes; a
  // test that wants the click passes BUTTON_DOWN or BUTTON_UP.
  void Press(const USER_REQUEST_MSG& r, std::uint32_t code = BUTTON_DOWN_SILENT) { m_events.Post(code, sizeof r, &r); }
  void Release(const USER_REQUEST_MSG& r, std::uint32_t code = BUTTON_UP_SILENT) { m_events.Post(code, sizeof r, &r); }
  void Tap(const USER_REQUEST_MSG& r) {
    Press(r);
    Release(r);
  }

  /// Waits until the thread has handled everything posted so far: the page refresh it is given last
  /// comes out as GUI_PAGES_RELOAD.
  void Sync() {
    // The refresh travels through the same queue as the events under test, so its answer marks the
    // end of everything posted before it.
    m_events.Post(PAGE_MENU_REFRESH);
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    for (;;) {
      LINK_MSG msg;
      while (m_link.Get(msg)) m_linkPosts.push_back(Take(msg));
      while (m_window.Get(msg)) {
        // The marker is not recorded. Link posts made between the first drain of m_link and the
        // arrival of the marker are still waiting, so m_link is drained once more before
        // returning.
        if (msg.code == GUI_PAGES_RELOAD) {
          while (m_link.Get(msg)) m_linkPosts.push_back(Take(msg));
          return;
        }
        m_windowPosts.push_back(Take(msg));
      }
      // A failed ASSERT leaves only Sync; the calling helper goes on with whatever was collected
      // so far.
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the dispatch thread did not answer";
      // The mailbox is emptied before the queues are read again, so a post whose wake-up is
      // swallowed here is still found by the next Get.
      m_box.wait(100ms);
      while (m_box.peek()) {
      }
    }
  }

  // Hands out the codes collected since the previous call and forgets them. The Sync also collects
  // window posts, which stay stored for WindowCodes, so the two may be called in either order.
  std::vector<std::uint32_t> LinkCodes() {
    Sync();
    std::vector<std::uint32_t> codes;
    for (const Posted& p : m_linkPosts) codes.push_back(p.code);
    m_linkPosts.clear();
    return codes;
  }
  std::vector<std::uint32_t> WindowCodes() {
    Sync();
    std::vector<std::uint32_t> codes;
    for (const Posted& p : m_windowPosts) codes.push_back(p.code);
    m_windowPosts.clear();
    return codes;
  }

  // A message without data gives an empty byte vector.
  static Posted Take(LINK_MSG& msg) {
    Posted p{msg.code, {}};
    if (msg.data) p.data.assign(msg.data.get(), msg.data.get() + msg.size);
    return p;
  }

  // The thread is built from the queues and must be declared after them. Destruction runs in
  // reverse: first the thread, then the queues, then the mailbox whose owner they wake.
  platform::Mailbox m_box;
  Queue m_events, m_link;
  WindowQueue m_window;
  CDispatchThread m_thread{m_events, m_window, m_link};
  std::vector<Posted> m_linkPosts, m_windowPosts;
};

using Codes = std::vector<std::uint32_t>;

// Press and release each click before their call request, but only the press is announced to the
// window.
TEST_F(DispatchThreadTest, AddressKeyWithoutModeCallsAndReleases) {
  const auto key = Key(7);
  Press(key, BUTTON_DOWN);
  Release(key, BUTTON_UP);
  EXPECT_EQ(LinkCodes(), (Codes{KEY_CLICK_SOUND, USER_CALL_BEGIN, KEY_CLICK_SOUND, USER_CALL_END}));
  EXPECT_EQ(WindowCodes(), Codes{GUI_BUTTON_PRESSED});
}

// Modes 9 and 19 pending: the first address key is the forwarding address, the next starts the hunt.
TEST_F(DispatchThreadTest, PendingModesAreUsedInTheirOrder) {
  // Mode 19 is tapped first and still used second, so the order is not that of tapping. Each press
  // uses up one mode, and the third, finding none, is an ordinary call.
  Tap(Function(19));
  Tap(Function(9));
  Press(Key(7));
  EXPECT_EQ(LinkCodes(), Codes{FORWARDING_ADDRESS});
  Press(Key(8));
  EXPECT_EQ(LinkCodes(), Codes{FUNCTION_19_ADDRESS});
  Press(Key(9));
  EXPECT_EQ(LinkCodes(), Codes{USER_CALL_BEGIN});
}

// Function 4 is the cancel key. It leaves mode 5 pending, which the later press of key 7 proves by
// coming out as FUNCTION_5_ADDRESS.
TEST_F(DispatchThreadTest, CancelWithOnlyMode5PendingIsIdle) {
  Tap(Function(5));
  Tap(Function(4));
  EXPECT_EQ(LinkCodes(), Codes{CANCEL_KEY_IDLE});
  EXPECT_EQ(WindowCodes(), (Codes{GUI_BUTTON_PRESSED, GUI_BUTTON_PRESSED, CANCEL_KEY_PRESSED}));
  Press(Key(7));
  EXPECT_EQ(LinkCodes(), Codes{FUNCTION_5_ADDRESS});
}

// One cancel ends one mode: 27 goes before 24 although it was tapped later, and the third cancel
// finds nothing left.
TEST_F(DispatchThreadTest, CancelTakesTheFirstCancellableMode) {
  Tap(Function(24));
  Tap(Function(27));
  Tap(Function(4));
  EXPECT_EQ(LinkCodes(), Codes{FUNCTION_27_CANCEL});
  Tap(Function(4));
  EXPECT_EQ(LinkCodes(), Codes{FUNCTION_24_CANCEL});
  Tap(Function(4));
  EXPECT_EQ(LinkCodes(), Codes{CANCEL_KEY_IDLE});
}

// A momentary key that starts a mode-8 listening call must not end it when let go; a latching one does.
TEST_F(DispatchThreadTest, MomentaryKeyInListeningModeSwallowsItsRelease) {
  Tap(Function(8));
  Tap(Key(7, 1));
  EXPECT_EQ(LinkCodes(), Codes{FUNCTION_8_ADDRESS});
  Tap(Key(7, 1));  // the next release of that key counts again
  EXPECT_EQ(LinkCodes(), (Codes{USER_CALL_BEGIN, USER_CALL_END}));

  // Key 8 is latching, so its release comes through as USER_CALL_END right after the listening
  // request.
  Tap(Function(8));
  Tap(Key(8, 2));
  EXPECT_EQ(LinkCodes(), (Codes{FUNCTION_8_ADDRESS, USER_CALL_END}));
}

// Each release cancels one pending mode instead of ending a call; only the third, with nothing
// pending, is a plain USER_CALL_END.
TEST_F(DispatchThreadTest, ReleaseWhileHuntOrCallBackIsPendingCancelsIt) {
  Tap(Function(24));
  Release(Key(7));
  Tap(Function(19));
  Release(Key(7));
  Release(Key(7));
  EXPECT_EQ(LinkCodes(), (Codes{FUNCTION_24_CANCEL, FUNCTION_19_CANCEL, USER_CALL_END}));
}

TEST_F(DispatchThreadTest, FunctionKeysPressAndRelease) {
  struct Case {
    std::uint32_t function;
    Codes link;
    Codes window;
  };
  // Functions 1, 11 and 18 act on the press alone; 10, 16 and 25 also act on the release.
  const Case cases[] = {
      {1, {USER_HOLD}, {}},
      {10, {USER_REVERSE_MUTE_ON, USER_REVERSE_MUTE_OFF}, {}},
      {11, {}, {FUNCTION_KEY_11}},
      {16, {FUNCTION_KEY_16_DOWN, FUNCTION_KEY_16_UP}, {}},
      {18, {USER_STOP_RECORDED_FILE}, {}},
      {25, {}, {PTT_PEDAL_DOWN, PTT_PEDAL_UP}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.function);
    Tap(Function(c.function));
    EXPECT_EQ(LinkCodes(), c.link);
    Codes window{GUI_BUTTON_PRESSED};
    window.insert(window.end(), c.window.begin(), c.window.end());
    EXPECT_EQ(WindowCodes(), window);
  }
  // The table compares codes only. This looks at the payload, and calls Sync directly because
  // LinkCodes would clear the stored posts.
  Tap(Function(16));
  Sync();
  ASSERT_EQ(m_linkPosts.size(), 2u);
  EXPECT_EQ(m_linkPosts[0].data.size(), 4u);
}

// Were mode 6 still pending after function 13, the second press would not be an ordinary call.
TEST_F(DispatchThreadTest, UnassignedFunctionKeyDropsOnlyTheConferenceMode) {
  Tap(Function(6));
  Tap(Function(5));
  Tap(Function(13));
  Press(Key(7));
  Press(Key(8));
  EXPECT_EQ(LinkCodes(), (Codes{FUNCTION_5_ADDRESS, USER_CALL_BEGIN}));
}

TEST_F(DispatchThreadTest, NextClickFlags) {
  Tap(Function(22));
  Tap(Function(23));
  Sync();
  EXPECT_EQ(g_bNextClickPriority.load(), 1);
  EXPECT_EQ(g_bNextClickFrequency.load(), 1);
}

TEST_F(DispatchThreadTest, PropertyEditGatesPressNoticesAndTheDialog) {
  const std::uint32_t edited = 7, other = 8;
  // While button 7 is being edited, neither the properties request for button 8 nor the press
  // notice for key 9 reaches the window, yet the call of key 9 is still made.
  m_events.Post(BUTTON_PROPERTY_EDIT_BEGIN, sizeof edited, &edited);
  m_events.Post(BUTTON_MENU_PROPERTIES, sizeof other, &other);
  Press(Key(9));
  EXPECT_EQ(WindowCodes(), Codes{GUI_BUTTON_PROPERTY_EDIT_BEGIN});
  EXPECT_EQ(LinkCodes(), Codes{USER_CALL_BEGIN});

  // A change of another button is dropped and the edit is closed all the same.
  BUTTON_PROPERTY_MSG property{};
  property.buttonId = other;
  m_events.Post(BUTTON_PROPERTY_CHANGED, sizeof property, &property);
  // The dialog opens now, which shows that the rejected change ended the edit.
  m_events.Post(BUTTON_MENU_PROPERTIES, sizeof other, &other);
  EXPECT_EQ(WindowCodes(), Codes{GUI_BUTTON_PROPERTIES});

  m_events.Post(BUTTON_PROPERTY_EDIT_BEGIN, sizeof edited, &edited);
  property.buttonId = edited;
  m_events.Post(BUTTON_PROPERTY_CHANGED, sizeof property, &property);
  EXPECT_EQ(WindowCodes(), (Codes{GUI_BUTTON_PROPERTY_EDIT_BEGIN, GUI_BUTTON_PROPERTY_CHANGED}));
}

TEST_F(DispatchThreadTest, WrongSizedPressStillClicks) {
  const auto key = Key(7);
  // One byte short, then the right size without data: neither starts a call or notifies the
  // window. The click of the first does not depend on its record.
  m_events.Post(BUTTON_DOWN, sizeof key - 1, &key);
  m_events.Post(BUTTON_DOWN_SILENT, sizeof key + 0, nullptr);
  EXPECT_EQ(LinkCodes(), Codes{KEY_CLICK_SOUND});
  EXPECT_EQ(WindowCodes(), Codes{});
}

USER_REQUEST_MSG GgsKey(std::string_view address, std::string_view gateway = "") {
  USER_REQUEST_MSG request{};
  request.property.buttonId = 40;
  copyText(request.property.address, address);
  copyText(request.property.gateway, gateway);
  return request;
}

// A press of a local loudspeaker-line control channel ignores modes 5, 8 and 21.
TEST_F(DispatchThreadTest, LoudspeakerLinePress) {
  const auto local = GgsKey("3*ggs control #1");
  const auto remote = GgsKey("3*ggs control #1", "10.0.0.9");
  Tap(Function(5));
  m_events.Post(BUTTON_DOWN_GGS, sizeof local, &local);
  EXPECT_EQ(LinkCodes(), Codes{USER_GGS_CALL});
  m_events.Post(BUTTON_DOWN_GGS, sizeof remote, &remote);
  EXPECT_EQ(LinkCodes(), Codes{FUNCTION_5_ADDRESS});
  // The press uses up mode 24, so the release that follows is a plain USER_GGS_RELEASE and not a
  // cancel.
  Tap(Function(24));
  m_events.Post(BUTTON_DOWN_GGS, sizeof local, &local);
  m_events.Post(BUTTON_UP_GGS, sizeof local, &local);
  EXPECT_EQ(LinkCodes(), (Codes{FUNCTION_24_ADDRESS, USER_GGS_RELEASE}));
  EXPECT_EQ(WindowCodes(), (Codes{GUI_BUTTON_PRESSED, GUI_BUTTON_PRESSED}));  // the function keys only
}

// With every mode pending, loudspeaker-line presses take them in the fixed order 8, 5, 19, 21, 24; a local
// control channel takes only 19 and 24 and leaves the others pending for a later press.
TEST_F(DispatchThreadTest, LoudspeakerLineModesInTheirOrder) {
  const auto local = GgsKey("3*ggs control #1");
  const auto remote = GgsKey("3*ggs control #1", "10.0.0.9");
  // Tapped in the reverse of the expected order, so the result cannot come from the tapping. The
  // sixth press shows that all five modes are used up.
  for (int mode : {24, 21, 19, 5, 8}) Tap(Function(static_cast<std::uint32_t>(mode)));
  for (int i = 0; i < 6; ++i) m_events.Post(BUTTON_DOWN_GGS, sizeof remote, &remote);
  EXPECT_EQ(LinkCodes(), (Codes{FUNCTION_8_ADDRESS, FUNCTION_5_ADDRESS, FUNCTION_19_ADDRESS, FUNCTION_21_ADDRESS,
                                FUNCTION_24_ADDRESS, USER_GGS_CALL}));

  for (int mode : {24, 21, 19, 5, 8}) Tap(Function(static_cast<std::uint32_t>(mode)));
  for (int i = 0; i < 3; ++i) m_events.Post(BUTTON_DOWN_GGS, sizeof local, &local);
  EXPECT_EQ(LinkCodes(), (Codes{FUNCTION_19_ADDRESS, FUNCTION_24_ADDRESS, USER_GGS_CALL}));
  // The remote presses pick up modes 8, 5 and 21, which the local ones passed over.
  for (int i = 0; i < 4; ++i) m_events.Post(BUTTON_DOWN_GGS, sizeof remote, &remote);
  EXPECT_EQ(LinkCodes(), (Codes{FUNCTION_8_ADDRESS, FUNCTION_5_ADDRESS, FUNCTION_21_ADDRESS, USER_GGS_CALL}));
}

// An event whose handling throws is traced with its code and dropped; the thread goes on with the next.
TEST_F(DispatchThreadTest, ThrowingHandlingIsTracedAndTheThreadGoesOn) {
  testing::TraceCapture capture;
  // Only this code is refused, so the GUI_PAGES_RELOAD that Sync waits for still gets through.
  m_window.refused = GUI_PAGE_ADD;
  const std::uint8_t eight[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  m_events.Post(PAGE_MENU_ADD, 4, eight);
  m_events.Post(PAGE_MENU_DELETE, sizeof eight, eight);
  Sync();
  EXPECT_EQ(capture.count(fmt::format("Failed    message USERREQ:\tType:{:08X}\tSize:4\twindow queue refused",
                                      PAGE_MENU_ADD)),
            1u);
  ASSERT_EQ(m_windowPosts.size(), 1u);
  EXPECT_EQ(m_windowPosts[0].code, GUI_PAGE_DELETE);
}

TEST_F(DispatchThreadTest, MenuEventsForwardTheirLeadingBytes) {
  // A move forwards 4 of its 8 bytes and a page delete all 8. The 7-byte delete and the 3-byte
  // font event are too short and dropped, and PAGE_ADDED posts nothing to the window.
  const std::uint8_t eight[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  m_events.Post(BUTTON_MENU_MOVE, sizeof eight, eight);
  m_events.Post(PAGE_MENU_DELETE, sizeof eight, eight);
  m_events.Post(PAGE_MENU_DELETE, 7, eight);
  m_events.Post(BUTTON_MENU_FONT, 3, eight);
  m_events.Post(PAGE_ADDED, sizeof eight, eight);
  Sync();
  ASSERT_EQ(m_windowPosts.size(), 2u);
  EXPECT_EQ(m_windowPosts[0].code, GUI_BUTTON_MOVE_BEGIN);
  EXPECT_EQ(m_windowPosts[0].data.size(), 4u);
  EXPECT_EQ(m_windowPosts[1].code, GUI_PAGE_DELETE);
  EXPECT_EQ(m_windowPosts[1].data.size(), 8u);
}

}  // namespace
}  // namespace foundation
