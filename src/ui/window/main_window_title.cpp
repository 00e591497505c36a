// The main window's answer to the link thread's heartbeat: the title is rewritten and the window's time
// answered.
#include "ui/window/main_window.h"

#include "call/my_endpoint.h"
#include "foundation/message_codes.h"
#include "foundation/number_plan.h"
#include "foundation/time_stamp.h"
#include "ui/window/window_title.h"

#include <ctime>

namespace ui {

namespace {

/// "TerminalDescription" of "Parameters"; empty when absent.
std::string TerminalDescription(platform::ConfigStore& store) {
  return store.getString("Parameters", "TerminalDescription", "");
}

}  // namespace

void CCorvaneDlg::Link_Heartbeat() {
  std::optional<std::string> forwardedTo;
  if (call::CMyEndPoint* endPoint = m_workers.LinkThread() != nullptr ? GetEndPoint() : nullptr) {
    if (const std::string target = endPoint->GetForwardingAddress(); !target.empty())
      forwardedTo = foundation::NumberPlan::ConvertIp2Name(target);
  }
  const auto now = static_cast<std::time_t>(foundation::NowMicroseconds() / 1000000);
  setWindowTitle(QString::fromStdString(ComposeWindowTitle(TerminalDescription(m_env.store),
                                                           foundation::GetCurrentDateTimeString(),
                                                           LocalTimeZoneName(now), forwardedTo)));
  // The link thread's watchdog waits for this answer.
  const auto seconds = static_cast<std::int32_t>(std::time(nullptr));
  LinkQueue().Post(foundation::DIALOG_ACK, sizeof seconds, &seconds);
}

}  // namespace ui
