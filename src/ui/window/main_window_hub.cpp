// The event hub: every record the other threads post to the main window, checked for its size and handed
// to its handler on the user-interface thread.
#include "ui/window/main_window.h"

#include "foundation/message_codes.h"
#include "foundation/button_records.h"
#include "platform/trace.h"

#include <algorithm>
#include <cstring>
#include <span>

namespace ui {

namespace {

/// Size rules of the dispatch table: an exact size, or one of these.
constexpr std::uint32_t kAnySize = 0;                 // no check
constexpr std::uint32_t kNeedsData = 0xFFFFFFFFu;     // any size with data

/// The first 32-bit word of a record with at least four bytes.
std::uint32_t FirstWord(const foundation::LINK_MSG& msg) {
  std::uint32_t word = 0;
  std::memcpy(&word, msg.data.get(), sizeof word);
  return word;
}

template <class T>
const T& As(const foundation::LINK_MSG& msg) {
  return *reinterpret_cast<const T*>(msg.data.get());
}

struct HubEntry {
  std::uint32_t code;
  std::uint32_t size;
  /// The record's data is read as at least this many bytes (a button id, a record header).
  std::uint32_t minimum;
  void (*handle)(CCorvaneDlg& window, const foundation::LINK_MSG& msg);
};

using namespace foundation;

constexpr HubEntry kHubEntries[] = {
    {GUI_BUTTON_MOVE_BEGIN, kNeedsData, 4, [](CCorvaneDlg& w, const LINK_MSG& m) { w.Button_MoveBegin(FirstWord(m)); }},
    {GUI_BUTTON_MOVE, kNeedsData, 4, [](CCorvaneDlg& w, const LINK_MSG& m) { w.Button_Move(FirstWord(m)); }},
    {GUI_BUTTON_MOVE_END, kNeedsData, 4, [](CCorvaneDlg& w, const LINK_MSG& m) { w.Button_MoveEnd(FirstWord(m)); }},
    {GUI_BUTTON_PROPERTIES, kNeedsData, 4,
     [](CCorvaneDlg& w, const LINK_MSG& m) {
       w.Button_LoadProperties(FirstWord(m));
       w.Button_ShowProperties();
     }},
    {GUI_BUTTON_DELETE, kNeedsData, 4, [](CCorvaneDlg& w, const LINK_MSG& m) { w.Button_Delete(FirstWord(m)); }},
    {GUI_PAGE_ADD_BUTTON, kNeedsData, sizeof(ADD_BUTTON_REQUEST),
     [](CCorvaneDlg& w, const LINK_MSG& m) { w.Page_AddButton(As<ADD_BUTTON_REQUEST>(m)); }},
    {GUI_PAGES_RELOAD, kAnySize, 0,
     [](CCorvaneDlg& w, const LINK_MSG&) {
       std::vector<std::string> talkDevices = w.GetTalkDeviceList();
       w.LoadPagePanels(talkDevices);
     }},
    {GUI_PAGE_DELETE, 8, 8,
     [](CCorvaneDlg& w, const LINK_MSG& m) {
       std::uint32_t ids[2];
       std::memcpy(ids, m.data.get(), sizeof ids);
       w.Page_Delete(ids[1]);
     }},
    {GUI_PAGE_ADD, 4, 4, [](CCorvaneDlg& w, const LINK_MSG& m) { w.Page_Add(FirstWord(m)); }},
    {COMMON_PANEL_BUTTON_DOWN, kNeedsData, 4,
     [](CCorvaneDlg& w, const LINK_MSG& m) {
       if (FirstWord(m) != 8) return;
       w.update();
       w.DisablePanels();
     }},
    {COMMON_PANEL_BUTTON_UP, kNeedsData, 4,
     [](CCorvaneDlg& w, const LINK_MSG& m) {
       if (FirstWord(m) != 8) return;
       w.EnablePanels();
       w.update();
     }},
};

const HubEntry* FindHubEntry(std::uint32_t code) {
  const auto* it = std::find_if(std::begin(kHubEntries), std::end(kHubEntries),
                                [code](const HubEntry& entry) { return entry.code == code; });
  return it != std::end(kHubEntries) ? it : nullptr;
}

/// Whether the record passes its entry's size rule.
bool Fits(const HubEntry& entry, const LINK_MSG& msg) {
  if (entry.size == kAnySize) return entry.minimum == 0 || (msg.data && msg.size >= entry.minimum);
  if (!msg.data) return false;
  if (entry.size == kNeedsData) return msg.size >= entry.minimum;
  return msg.size == entry.size;
}

}  // namespace

void CCorvaneDlg::ProcessQueuedMessages() {
  foundation::LINK_MSG msg;
  while (m_DialogQueue.Get(msg)) {
    CTRACE(5, "Received  message DIALOG:\tType:{:08X}\tSize:{}", msg.code, msg.size);
    const auto start = m_env.clock.now();
    const HubEntry* entry = FindHubEntry(msg.code);
    if (entry == nullptr)
      CTRACE(3, "DIALOG message {:08X} has no handler", msg.code);
    else if (!Fits(*entry, msg))
      CTRACE(2, "DIALOG message {:08X} of {} bytes dropped: wrong size", msg.code, msg.size);
    else
      entry->handle(*this, msg);
    CTRACE(5, "Processed message DIALOG:\tType:{:08X}\tSize:{}\tTime:{}", msg.code, msg.size,
           std::chrono::duration_cast<std::chrono::milliseconds>(m_env.clock.now() - start).count());
  }
}

}  // namespace ui
