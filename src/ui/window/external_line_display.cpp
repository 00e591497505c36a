// External lines and line states on the panel: a line taken or freed on another terminal shows on the
// line's buttons, a line unit's fault greys them; and a button the operator resized or recoloured is
// stored.
#include "ui/window/main_window.h"

#include "foundation/record_text.h"
#include "platform/trace.h"
#include "ui/panel/blink_mode.h"
#include "ui/panel/call_button.h"
#include "ui/panel/call_state.h"
#include "ui/panel/operator_page.h"
#include "ui/panel/operator_sheet.h"

namespace ui {

namespace {

// Folds one comparison per listed state with ||, so it is true when the button is in at least one
// of them; the cast brings each constant to the unsigned type that GetState is compared in.
template <class... States>
bool InState(const CallButton& button, States... states) {
  return ((button.GetState() == static_cast<std::uint32_t>(states)) || ...);
}

}  // namespace

// A button that is connected, simplex-answered or marked keeps its state, because what it shows
// then matters more here than the line being taken elsewhere.
void CCorvaneDlg::OnExternalLineBusyOnHost(const std::string& line, bool withLineButton) {
  for (CallButton* button : withLineButton ? Button_GetListByExternalLineEx(line) : Button_GetListByExternalLine(line))
    if (!InState(*button, kStateConnected, kStateSimplexAnswered, kStateMarked)) button->SetState(kStateBusyElsewhere);
}

void CCorvaneDlg::Button_FreeExternalLine(const std::string& line, bool withLineButton) {
  CTRACE(5, "Enter - Button_FreeExternalLine");
  // The list is taken once, before a state changes, and the flag picks the lookup as it does in
  // OnExternalLineBusyOnHost.
  const std::vector<CallButton*> buttons =
      withLineButton ? Button_GetListByExternalLineEx(line) : Button_GetListByExternalLine(line);
  CTRACE(5, "1 - Button_FreeExternalLine");
  for (CallButton* button : buttons) {
    CTRACE(5, "2 - Button_FreeExternalLine");
    // The second form also keeps a button marked by a pending function.
    if (!InState(*button, kStateConnected, kStateListening, kStateIncoming, kStateHeld) &&
        !(withLineButton && InState(*button, kStateMarked))) {
      CTRACE(5, "3 - Button_FreeExternalLine");
      button->SetState(kStateIdle);
      CTRACE(5, "4 - Button_FreeExternalLine");
    }
    CTRACE(5, "5 - Button_FreeExternalLine");
  }
  CTRACE(5, "Exit - Button_FreeExternalLine");
}

void CCorvaneDlg::Button_LineStateChanged(const foundation::NAME_STATE_MSG& r) {
  const std::string line(foundation::fieldText(r.szName));
  // Takes bits 8 to 15 of the value, so 0x0203 gives 2; the mode goes only into the trace.
  const int mode = static_cast<int>((r.value >> 8) & 0xFF);
  CTRACE(4, "Button_LineStateChanged [Idf={}, State={}, Mode={}]", line, r.state, mode);
  for (CallButton* button : Button_GetListByExternalLineEx(line)) {
    if (r.state != 0) {
      // The release must come before the state is overwritten below, since afterwards this test
      // could no longer tell that the button had a call.
      if (InState(*button, kStateConnected, kStateIncoming, kStateHeld, kStateSimplexAnswered))
        button->SimulateRelease(true);
      Button_SetBlinkMode(button->buttonId, kBlinkSteady);
      button->SetState(kStateUnavailable);
      Button_ResetPageTab(button->buttonId);
    } else {
      // State 0 means the fault is over: the button becomes ready whatever it showed before.
      button->SetState(kStateReady);
      Button_SetBlinkMode(button->buttonId, kBlinkSteady);
    }
    button->update();
  }
}

bool CCorvaneDlg::SaveButtonById(std::uint32_t id) {
  OperatorSheet* panel = nullptr;
  OperatorPage* page = nullptr;
  CallButton* button = Button_FindById(id, &panel, &page);
  // All three are needed: the panel owns the store, the page names the section and the button
  // supplies the record. Otherwise nothing is written and the caller gets false.
  if (button == nullptr || panel == nullptr || page == nullptr) return false;
  panel->store().writeButtonSection(page->GetPageName().toStdString(), button->StoredRecord());
  return true;
}

}  // namespace ui
