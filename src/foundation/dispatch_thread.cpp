// foundation/dispatch_thread.cpp - Button and page-menu events into link requests and window notices.
#include "foundation/dispatch_thread.h"

#include "foundation/button_records.h"
#include "foundation/channel_address.h"
#include "foundation/message_codes.h"
#include "foundation/queue_consumer.h"
#include "foundation/record_text.h"
#include "platform/trace.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <utility>

namespace foundation {

// Raised by the press of function key 22 in OnFunctionKeyDown. This thread only ever sets it, so
// pressing the key again before it is cleared changes nothing.
std::atomic<int> g_bNextClickPriority{0};
std::atomic<int> g_bNextClickFrequency{0};

namespace {

using namespace std::chrono_literals;

constexpr std::uint32_t kButtonIdSize = 4;
constexpr std::uint32_t kMomentaryButton = 1;

/// What an address key asks for while a function mode is pending, in the order the modes are tried.
struct ModeRequest {
  int mode;
  std::uint32_t code;
  bool swallowRelease;  // a momentary key's release must not end what the request started
};
// The first pending row wins and the rest stay pending: with modes 5 and 9 both set, one address
// key posts FUNCTION_5_ADDRESS and the next one FORWARDING_ADDRESS. Reordering the rows therefore
// changes behaviour.
constexpr ModeRequest kAddressModes[] = {
    {5, FUNCTION_5_ADDRESS, false},  {21, FUNCTION_21_ADDRESS, false}, {6, FUNCTION_6_ADDRESS, false},
    {8, FUNCTION_8_ADDRESS, true},   {9, FORWARDING_ADDRESS, false},   {26, FUNCTION_26_ADDRESS, false},
    {27, FUNCTION_27_ADDRESS, false}, {19, FUNCTION_19_ADDRESS, true}, {24, FUNCTION_24_ADDRESS, true},
};

/// What the cancel key cancels, in order.
struct ModeCancel {
  int mode;
  std::uint32_t code;
};
// Modes 5, 6, 8 and 21 have no row, so the cancel key leaves them pending and posts
// CANCEL_KEY_IDLE if none of the listed modes is set.
constexpr ModeCancel kCancelModes[] = {
    {9, FORWARDING_CANCEL}, {26, FUNCTION_26_CANCEL}, {27, FUNCTION_27_CANCEL},
    {19, FUNCTION_19_CANCEL}, {24, FUNCTION_24_CANCEL},
};

/// Events forwarded with their first bytes when they carry at least that many.
struct Forward {
  std::uint32_t event;
  std::uint32_t minimum;  // bytes required and forwarded; 0: any data, forwarded whole
  bool toWindow;          // else to the link thread
  std::uint32_t code;
};
// With a minimum of 4, a 12-byte event is posted as its first 4 bytes and a 3-byte one is dropped.
// With a minimum of 0, all 12 bytes go on, but an event without data is still dropped.
constexpr Forward kForwards[] = {
    {BUTTON_MENU_DELETE, kButtonIdSize, true, GUI_BUTTON_DELETE},
    {PAGE_MENU_ADD_BUTTON, sizeof(ADD_BUTTON_REQUEST), true, GUI_PAGE_ADD_BUTTON},
    {BUTTON_MENU_MOVE, kButtonIdSize, true, GUI_BUTTON_MOVE_BEGIN},
    {BUTTON_MOVE, kButtonIdSize, true, GUI_BUTTON_MOVE},
    {BUTTON_MOVE_END, kButtonIdSize, true, GUI_BUTTON_MOVE_END},
    {BUTTON_MENU_TALK_DEVICE, 0, true, GUI_BUTTON_TALK_DEVICE},
    {BUTTON_MENU_VOLUME, 0, true, GUI_BUTTON_VOLUME},
    {BUTTON_SIZE_CHANGED, kButtonIdSize, true, GUI_BUTTON_SIZE_CHANGED},
    {BUTTON_MENU_FONT, kButtonIdSize, true, GUI_BUTTON_FONT},
    {BUTTON_MENU_COLOUR, kButtonIdSize, true, GUI_BUTTON_COLOUR},
    {BUTTON_MENU_PRIORITY, 0, false, USER_SELECT_RADIOSTATION},
    {BUTTON_FREQUENCY_CHANGE, 0, false, USER_FREQUENCY_CHANGE},
};

/// Events forwarded whole when they are a button request of exactly its size.
struct RequestForward {
  std::uint32_t event;
  std::uint32_t code;
};
constexpr RequestForward kRequestForwards[] = {
    {BUTTON_DOWN_OTHER, BUTTON_DOWN_OTHER_REQUEST},
    {BUTTON_UP_GGS, USER_GGS_RELEASE},
    {BUTTON_UP_OTHER, BUTTON_UP_OTHER_REQUEST},
};

/// Function keys whose press and release each post one code to the link thread.
struct KeyAction {
  std::uint32_t function;
  std::uint32_t press;    // 0: none
  std::uint32_t release;  // 0: none
  bool withButtonId;      // the posts carry the button id; else no data
};
// OnFunctionKeyDown searches this table before the mode keys and its switch, so a function number
// added here hides any handling it has there.
constexpr KeyAction kLinkKeys[] = {
    {1, USER_HOLD, 0, false},
    {2, FUNCTION_KEY_2, 0, false},
    {3, FUNCTION_KEY_3, 0, false},
    {7, FUNCTION_KEY_7, 0, false},
    {10, USER_REVERSE_MUTE_ON, USER_REVERSE_MUTE_OFF, false},
    {15, USER_RECORDING_ON, USER_RECORDING_OFF, false},
    {16, FUNCTION_KEY_16_DOWN, FUNCTION_KEY_16_UP, true},
    {17, USER_PLAY_RECORDED_FILE, USER_STOP_RECORDED_FILE, true},
    {18, USER_STOP_RECORDED_FILE, 0, true},
    {20, FUNCTION_KEY_20_DOWN, FUNCTION_KEY_20_UP, true},
};

/// Function keys that only leave their mode pending.
constexpr int kModeKeys[] = {5, 6, 8, 9, 19, 21, 24, 26, 27};

// Copying the bytes out lets the fields be read whatever the alignment of `data`. The copy does
// not look at the size, so callers check IsRequest first.
USER_REQUEST_MSG RequestOf(const void* data) {
  USER_REQUEST_MSG request;
  std::memcpy(&request, data, sizeof request);
  return request;
}

bool IsRequest(std::uint32_t size, const void* data) { return size == sizeof(USER_REQUEST_MSG) && data != nullptr; }

}  // namespace

CDispatchThread::CDispatchThread(Queue& eventQueue, Queue& windowQueue, Queue& linkQueue)
    : m_EventQueue(eventQueue), m_WindowQueue(windowQueue), m_LinkQueue(linkQueue) {}

CDispatchThread::~CDispatchThread() {
  // Must happen in this destructor: Run uses the queues and mode flags of this class, which are
  // already gone when the base class destructor runs.
  StopThread();
}

void CDispatchThread::CreateThread() { StartSuspended("UserReq", [this] { Run(); }); }

// Unlike Pending, this accepts any number and answers false for one that is not in kModes.
bool CDispatchThread::IsModePending(int mode) const {
  const auto it = std::find(kModes.begin(), kModes.end(), mode);
  return it != kModes.end() && m_PendingModes[static_cast<std::size_t>(it - kModes.begin())];
}

void CDispatchThread::Run() {
  platform::trace::setThreadName("UserReq");
  InitInstance();
  platform::Mailbox& box = Mailbox();
  for (;;) {
    // A wait that ends without a message just starts again; only kQuitMessage leaves the loop.
    if (!box.wait(1h)) continue;
    while (auto msg = box.peek()) {
      // Quitting returns at once, so messages still behind this one in the mailbox are not
      // handled.
      if (msg->message == platform::kQuitMessage) {
        ExitInstance();
        return;
      }
      PreTranslateMessage(*msg);
    }
  }
}

bool CDispatchThread::InitInstance() {
  CTRACE(5, "DispatchThread ID:0x{:08X}", ThreadId());
  return true;
}

int CDispatchThread::ExitInstance() { return 0; }

bool CDispatchThread::PreTranslateMessage(const platform::ThreadMessage& msg) {
  if (msg.message != QUEUE_WAKE_DISPATCH) return false;
  DispatchEvents();
  return true;
}

void CDispatchThread::DispatchEvents() {
  LINK_MSG msg;
  // One wake message drains the whole queue, so several events may share a wake, and a wake that
  // finds the queue empty does nothing. Each event gets its own RunGuarded call.
  while (m_EventQueue.Get(msg))
    RunGuarded(kUserReqLines, msg, [&] { HandleEvent(msg.code, msg.size, msg.data.get()); });
}

void CDispatchThread::PostClickSound() { m_LinkQueue.Post(KEY_CLICK_SOUND); }

// `mode` must be one of kModes: its position there is the index into m_PendingModes, and a miss is
// not checked. A number added to kModeKeys or to the mode tables therefore has to be in kModes
// too.
bool& CDispatchThread::Pending(int mode) {
  const auto it = std::find(kModes.begin(), kModes.end(), mode);
  return m_PendingModes[static_cast<std::size_t>(it - kModes.begin())];
}

// Testing and clearing in one step makes a mode work once: the key that finds it pending also uses
// it up.
bool CDispatchThread::TakeMode(int mode) { return std::exchange(Pending(mode), false); }

void CDispatchThread::HandleEvent(std::uint32_t code, std::uint32_t size, const void* data) {
  const bool hasData = size > 0 && data != nullptr;
  switch (code) {
    case BUTTON_DOWN:
    case BUTTON_DOWN_SILENT: OnButtonDown(code, size, data); return;
    case BUTTON_UP:
    case BUTTON_UP_SILENT: OnButtonUp(code, size, data); return;
    case BUTTON_DOWN_GGS:
      if (IsRequest(size, data)) OnGgsButtonDown(RequestOf(data), size, data);
      return;
    case BUTTON_MENU_PROPERTIES:
      // A non-zero m_PropertyEditButton means an edit is under way, and no second properties
      // request is passed on until it ends.
      if (size >= kButtonIdSize && hasData && m_PropertyEditButton == 0)
        m_WindowQueue.Post(GUI_BUTTON_PROPERTIES, kButtonIdSize, data);
      return;
    case BUTTON_PROPERTY_EDIT_BEGIN:
      if (size >= kButtonIdSize && hasData) {
        std::memcpy(&m_PropertyEditButton, data, kButtonIdSize);
        m_WindowQueue.Post(GUI_BUTTON_PROPERTY_EDIT_BEGIN, kButtonIdSize, data);
      }
      return;
    case BUTTON_PROPERTY_CHANGED:
      if (size == sizeof(BUTTON_PROPERTY_MSG) && hasData) {
        std::uint32_t buttonId = 0;
        std::memcpy(&buttonId, data, sizeof buttonId);
        // Only a change for the button whose edit was begun reaches the window; one for any other
        // id is dropped.
        if (buttonId == m_PropertyEditButton) m_WindowQueue.Post(GUI_BUTTON_PROPERTY_CHANGED, size, data);
      }
      // Runs even when the payload was refused or named another button, so the event always ends
      // the edit and button presses are reported to the window again.
      m_PropertyEditButton = 0;
      return;
    case PAGE_MENU_DELETE:
      if (size == 8 && hasData) m_WindowQueue.Post(GUI_PAGE_DELETE, size, data);
      return;
    case PAGE_MENU_REFRESH: m_WindowQueue.Post(GUI_PAGES_RELOAD); return;
    case PAGE_MENU_ADD:
      if (size == 4 && hasData) m_WindowQueue.Post(GUI_PAGE_ADD, size, data);
      return;
    default: break;
  }
  // Codes not handled by the switch are looked up in the two tables. A match ends the search even
  // if its payload is refused, and a code in neither table is ignored.
  for (const RequestForward& forward : kRequestForwards) {
    if (forward.event != code) continue;
    if (IsRequest(size, data)) m_LinkQueue.Post(forward.code, size, data);
    return;
  }
  for (const Forward& forward : kForwards) {
    if (forward.event != code) continue;
    if (!hasData || size < forward.minimum) return;
    Queue& target = forward.toWindow ? m_WindowQueue : m_LinkQueue;
    target.Post(forward.code, forward.minimum == 0 ? size : forward.minimum, data);
    return;
  }
}

void CDispatchThread::OnButtonDown(std::uint32_t code, std::uint32_t size, const void* data) {
  // The silent variant differs only in leaving out this sound, which is posted before the payload
  // is checked.
  if (code == BUTTON_DOWN) PostClickSound();
  if (!IsRequest(size, data)) return;
  const USER_REQUEST_MSG request = RequestOf(data);
  // While a button's properties are being edited the window gets no press notice, but the key
  // still does its work below.
  if (m_PropertyEditButton == 0) m_WindowQueue.Post(GUI_BUTTON_PRESSED, kButtonIdSize, &request.property.buttonId);
  if (IsSpecialButtonId(request.property.buttonId))
    OnFunctionKeyDown(request, size, data);
  else
    OnAddressKeyDown(request, size, data);
}

void CDispatchThread::OnAddressKeyDown(const USER_REQUEST_MSG& request, std::uint32_t size, const void* data) {
  for (const ModeRequest& mode : kAddressModes) {
    if (!TakeMode(mode.mode)) continue;
    // The release of a momentary key would otherwise post USER_CALL_END. With mode 8 pending,
    // pressing momentary button 7 posts FUNCTION_8_ADDRESS and stores 7 here; its release then
    // clears the slot and posts nothing.
    if (mode.swallowRelease && request.property.type == kMomentaryButton)
      m_SwallowedRelease = request.property.buttonId;
    m_LinkQueue.Post(mode.code, size, data);
    return;
  }
  m_LinkQueue.Post(USER_CALL_BEGIN, size, data);
}

void CDispatchThread::OnFunctionKeyDown(const USER_REQUEST_MSG& request, std::uint32_t size, const void* data) {
  const std::uint32_t function = request.property.function;
  for (const KeyAction& key : kLinkKeys) {
    if (key.function != function) continue;
    if (key.withButtonId)
      m_LinkQueue.Post(key.press, kButtonIdSize, &request.property.buttonId);
    else
      m_LinkQueue.Post(key.press);
    return;
  }
  if (std::find(std::begin(kModeKeys), std::end(kModeKeys), static_cast<int>(function)) != std::end(kModeKeys)) {
    // Nothing is posted yet; the mode waits for a later address or loudspeaker key. Pressing the
    // same mode key twice leaves it pending rather than toggling it.
    Pending(static_cast<int>(function)) = true;
    return;
  }
  switch (function) {
    case 4:
      m_WindowQueue.Post(CANCEL_KEY_PRESSED);
      // One press cancels one mode. With 9 and 19 pending, the first press posts
      // FORWARDING_CANCEL, the second FUNCTION_19_CANCEL and the third CANCEL_KEY_IDLE.
      for (const ModeCancel& mode : kCancelModes) {
        if (!TakeMode(mode.mode)) continue;
        m_LinkQueue.Post(mode.code, size, data);
        return;
      }
      m_LinkQueue.Post(CANCEL_KEY_IDLE);
      return;
    case 11: m_WindowQueue.Post(FUNCTION_KEY_11); return;
    case 12: m_WindowQueue.Post(FUNCTION_KEY_12); return;
    case 22: g_bNextClickPriority.store(1); return;
    case 23: g_bNextClickFrequency.store(1); return;
    case 25: m_WindowQueue.Post(PTT_PEDAL_DOWN, size, data); return;
    default: Pending(6) = false; return;  // a key without a function of its own drops the conference mode
  }
}

void CDispatchThread::OnButtonUp(std::uint32_t code, std::uint32_t size, const void* data) {
  if (!IsRequest(size, data)) return;
  const USER_REQUEST_MSG request = RequestOf(data);
  // The slot holds a single button id, with 0 for none. Releases of other buttons pass by and
  // leave it set.
  if (m_SwallowedRelease != 0 && request.property.buttonId == m_SwallowedRelease) {
    m_SwallowedRelease = 0;
    return;
  }
  // Function keys must branch off before the mode checks below, or letting go of key 19 or 24
  // would cancel the mode its own press had just set.
  if (IsSpecialButtonId(request.property.buttonId)) {
    OnFunctionKeyUp(request, size, data);
    return;
  }
  // A mode 19 or 24 still pending when an address key is released is cancelled instead of ending a
  // call, and no click is heard.
  if (TakeMode(19)) {
    m_LinkQueue.Post(FUNCTION_19_CANCEL, size, data);
  } else if (TakeMode(24)) {
    m_LinkQueue.Post(FUNCTION_24_CANCEL, size, data);
  } else {
    if (code == BUTTON_UP) PostClickSound();
    m_LinkQueue.Post(USER_CALL_END, size, data);
  }
}

void CDispatchThread::OnFunctionKeyUp(const USER_REQUEST_MSG& request, std::uint32_t size, const void* data) {
  const std::uint32_t function = request.property.function;
  if (function == 25) {
    m_WindowQueue.Post(PTT_PEDAL_UP, size, data);
    return;
  }
  for (const KeyAction& key : kLinkKeys) {
    // Keys without a release code fall out of the loop and post nothing. Mode keys are not in the
    // table at all, so their modes outlast the release.
    if (key.function != function || key.release == 0) continue;
    if (key.withButtonId)
      m_LinkQueue.Post(key.release, kButtonIdSize, &request.property.buttonId);
    else
      m_LinkQueue.Post(key.release);
    return;
  }
}

void CDispatchThread::OnGgsButtonDown(const USER_REQUEST_MSG& request, std::uint32_t size, const void* data) {
  std::string address(fieldText(request.property.address));
  const std::string_view gateway = fieldText(request.property.gateway);
  // An address "12" with gateway "gw" becomes "12@gw". The joined text serves only the local test;
  // the request itself is posted unchanged.
  if (!gateway.empty()) address += "@" + std::string(gateway);
  const bool local = IsLocalGgsControl(address);

  std::uint32_t post = USER_GGS_CALL;
  // For a local address the `!local` test comes first and short-circuits, so modes 8, 5 and 21 are
  // not taken and stay pending for a later key. Modes 19 and 24 apply either way, while 6, 9, 26
  // and 27 are not looked at here. The order also differs from kAddressModes: 8 comes before 5.
  if (!local && TakeMode(8))
    post = FUNCTION_8_ADDRESS;
  else if (!local && TakeMode(5))
    post = FUNCTION_5_ADDRESS;
  else if (TakeMode(19))
    post = FUNCTION_19_ADDRESS;
  else if (!local && TakeMode(21))
    post = FUNCTION_21_ADDRESS;
  else if (TakeMode(24))
    post = FUNCTION_24_ADDRESS;
  m_LinkQueue.Post(post, size, data);
}

}  // namespace foundation
