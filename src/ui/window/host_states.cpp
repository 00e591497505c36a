// Other terminals on the panel: the call button of a terminal is unavailable while the terminal is not
// heard, ready once it is, and shows it busy elsewhere or idle as the terminal reports.
#include "ui/window/main_window.h"

#include "engine/journal.h"
#include "foundation/globals.h"
#include "foundation/time_stamp.h"
#include "notify/address_text.h"
#include "ui/panel/call_button.h"

#include <fmt/printf.h>

namespace ui {

namespace {

// Both texts take the time and then the terminal's address.
constexpr const char* kHostLostText = "%s\nТерминал %s недоступен\n\n";
constexpr const char* kHostAvailableText = "%s\nТерминал %s доступен\n\n";

// Gates only the information texts; the buttons change in either mode.
bool TestMode() { return foundation::g_bTerminalTestMode.load() != 0; }

}  // namespace

// Fills ip even when no button is found, and returns null in that case, which the handlers below
// must check.
CallButton* CCorvaneDlg::hostButton(const foundation::HOST_STATE_MSG& r, std::string& ip) const {
  ip = notify::AddressText(r.address);
  return Button_FindByAddress(ip, nullptr, nullptr);
}

void CCorvaneDlg::OnHostLost(const foundation::HOST_STATE_MSG& r) {
  std::string ip;
  CallButton* button = hostButton(r, ip);
  // A terminal without a button gets no text either, even in test mode.
  if (button == nullptr) return;
  if (TestMode())
    engine::PostInfoText(m_DialogQueue, fmt::sprintf(kHostLostText, foundation::FormatTimeStamp(r.stamp), ip));
  button->SetState(0);
}

void CCorvaneDlg::OnHostStateUpdate(const foundation::HOST_STATE_MSG& r) {
  std::string ip;
  CallButton* button = hostButton(r, ip);
  if (button == nullptr) return;
  if (TestMode())
    engine::PostInfoText(m_DialogQueue, fmt::sprintf(kHostAvailableText, foundation::FormatTimeStamp(r.stamp), ip));
  // Only a button in state 0, as OnHostLost leaves it, is brought back. Repeated updates therefore
  // do not disturb a button that shows a call, though in test mode the text above is posted for
  // each of them.
  if (button->GetState() != 0) return;
  button->SetState(1);
  Button_SetBlinkMode(button->buttonId, 1);
}

void CCorvaneDlg::OnTerminalBusy(const foundation::HOST_STATE_MSG& r) {
  std::string ip;
  if (CallButton* button = hostButton(r, ip)) {
    const std::uint32_t state = button->GetState();
    // States 2, 9 and 10 are kept; a button in state 3, for example, goes to 6.
    if (state != 2 && state != 9 && state != 10) button->SetState(6);
  }
}

void CCorvaneDlg::OnTerminalFree(const foundation::HOST_STATE_MSG& r) {
  std::string ip;
  if (CallButton* button = hostButton(r, ip)) {
    const std::uint32_t state = button->GetState();
    // A button that OnTerminalBusy put in state 6 returns to 3; states 2, 4, 8 and 10 are kept.
    if (state != 2 && state != 4 && state != 8 && state != 10) button->SetState(3);
  }
}

void CCorvaneDlg::OnHostBusy(const foundation::HOST_STATE_MSG& r) {
  std::string ip;
  CallButton* button = hostButton(r, ip);
  // Changes the blink mode only and leaves the state alone; state 2 is exempt here, while
  // OnHostFree exempts state 9.
  if (button != nullptr && button->GetState() != 2) Button_SetBlinkMode(button->buttonId, 2);
}

void CCorvaneDlg::OnHostFree(const foundation::HOST_STATE_MSG& r) {
  std::string ip;
  CallButton* button = hostButton(r, ip);
  if (button != nullptr && button->GetState() != 9) Button_SetBlinkMode(button->buttonId, 1);
}

}  // namespace ui
