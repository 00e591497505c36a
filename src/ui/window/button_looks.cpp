/*
 * Carries what the buttons show across a rebuild of their panels. Keep must run while the old
 * buttons still exist, and Restore after the new ones are in place. Both walk the panels through
 * ForEachButton and build the same key from title, caption and address, so no pointer to an old
 * button is held in between.
 */
#include "ui/window/button_looks.h"

#include "ui/panel/call_button.h"
#include "ui/panel/operator_page.h"
#include "ui/panel/operator_sheet.h"

namespace ui {

void ForEachButton(const OperatorSheet& panel, const std::function<void(CallButton&)>& visit) {
  for (CallButton* button : {panel.generalAnswerButton(), panel.releaseButton()})
    if (button != nullptr) visit(*button);
  // The cast is unchecked, so every page of the panel must be an OperatorPage.
  for (int i = 0; i < panel.pageCount(); ++i)
    for (CallButton* button : static_cast<OperatorPage*>(panel.pageAt(i))->GetAllButtons()) visit(*button);
}

void ButtonLooks::Keep(const std::map<std::uint32_t, OperatorSheet*>& panels) {
  // Looks from an earlier Keep go first, so a button removed since then cannot pass its old look
  // on.
  m_looks.clear();
  for (const auto& [id, panel] : panels) {
    const std::string title = panel->GetSheetName().toStdString();
    ForEachButton(*panel, [&](CallButton& button) {
      // Buttons alike in all three key parts share one entry, filled by the last one visited.
      m_looks[{title, button.GetCaption(), button.GetFullAddress()}] =
          ButtonLook{button.GetState(),     button.GetBlinkMode(),     button.IsOn(),
                     button.IsSelected(),   button.IsAutoMark(),       button.IsBlocked(),
                     button.GetFrequencyText(), button.GetVnsText(), button.GetRtrText()};
    });
  }
}

void ButtonLooks::Restore(const std::map<std::uint32_t, OperatorSheet*>& panels,
                          const std::function<void(CallButton&, std::uint32_t)>& setMode) const {
  for (const auto& [id, panel] : panels) {
    const std::string title = panel->GetSheetName().toStdString();
    ForEachButton(*panel, [&](CallButton& button) {
      const auto it = m_looks.find({title, button.GetCaption(), button.GetFullAddress()});
      // A button that is new, or whose caption or address has changed, has no entry and stays as
      // it was built.
      if (it == m_looks.end()) return;
      const ButtonLook& look = it->second;
      button.SetState(look.state);
      setMode(button, look.mode);
      if (look.on)
        button.SwitchOn();
      else
        button.SwitchOff();
      button.SetSelected(look.selected);
      button.SetAutoMark(look.autoMark);
      button.SetBlocked(look.blocked);
      button.SetFrequencyText(look.frequencyText);
      button.SetVnsText(look.vnsText);
      button.SetRtrText(look.rtrText);
    });
  }
}

}  // namespace ui
