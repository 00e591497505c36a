// The command keys at rest: once the link thread has finished a call or a cancel, every common-answer
// or release key that no pending function marked goes back to idle (or busy elsewhere while its host is
// busy); the cancel key takes back the marks a pending function put on the pages' buttons.
#include "ui/window/main_window.h"

#include "foundation/number_plan.h"
#include "ui/panel/blink_mode.h"
#include "ui/panel/call_button.h"
#include "ui/panel/call_state.h"
#include "ui/panel/operator_page.h"
#include "ui/panel/operator_sheet.h"

namespace ui {

namespace {

constexpr std::uint32_t kGeneralAnswerFunction = 3;
constexpr std::uint32_t kReleaseFunction = 4;

void refreshKeysOfFunction(CCorvaneDlg& w, std::uint32_t function) {
  for (CallButton* key : w.Button_GetListByFunction(function)) {
    if (key->GetState() == kStateMarked) continue;
    const std::string host = foundation::NumberPlan::ConvertAddress2HostIp(key->GetAddress());
    if (w.NotifyThread() && w.NotifyThread()->IsHostBusy(host))
      key->SetState(kStateBusyElsewhere);
    else
      key->SetState(kStateIdle);
    w.Button_SetBlinkMode(key->buttonId, kBlinkSteady);
  }
}

}  // namespace

void CCorvaneDlg::RefreshReleaseKeys() { refreshKeysOfFunction(*this, kReleaseFunction); }

void CCorvaneDlg::RefreshCommonAnswerKeys() { refreshKeysOfFunction(*this, kGeneralAnswerFunction); }

void CCorvaneDlg::OnCancelKey() {
  for (const auto& [id, sheet] : m_PagePanels)
    for (int i = 0; i < sheet->pageCount(); ++i)
      for (CallButton* button : static_cast<OperatorPage*>(sheet->pageAt(i))->GetButtonsByState(kStateMarked))
        button->SetState(kStateIdle);
}

}  // namespace ui
