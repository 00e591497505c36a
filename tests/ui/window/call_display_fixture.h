// A started window whose first page holds call buttons for two terminals, a loudspeaker line's control
// channel and a station's receive channel, and whose function panel holds a release key; this terminal
// is 10.77.0.1 and the settings are the application's settings, so that the number plan reads them.
#pragma once

#include "panel_window_fixture.h"

#include "foundation/call_records.h"
#include "foundation/host_address.h"
#include "foundation/number_plan.h"
#include "foundation/record_text.h"
#include "ui/window/status_window.h"

#include <QStringList>

namespace ui::testing {

class CallDisplayFixture : public PanelWindowFixture {
protected:
  static constexpr const char* kGgsControl = "1*ggs control 1";
  static constexpr const char* kStationReceiver = "3*radio control 1@10.77.0.1";

  CallDisplayFixture() {
    platform::setSettingsStore(&store);
    foundation::setHostAddressProvider([] { return std::optional<std::uint32_t>(0x01004D0A); });  // 10.77.0.1
    add(buttonRecord("Пульт 2", "10.77.0.2"), 1, 1);
    add(buttonRecord("Пульт 3", "10.77.0.3"), 2, 1);
    add(buttonRecord("ГГС", kGgsControl), 3, 1);
    add(buttonRecord("Приемник", kStationReceiver), 4, 1);
    add(buttonRecord("Ответ", "", 1, 3), 1, 2);
    add(buttonRecord("Отбой", "", 1, 4), 1, 1, functionSheet());
    window->ProcessQueuedMessages();
    window->InformationWindow().clear();
  }
  ~CallDisplayFixture() override {
    foundation::setHostAddressProvider({});
    platform::setSettingsStore(nullptr);
  }

  static foundation::CONNECTION_ESTABLISHED_PROPERTY_MSG Established(const char* address) {
    foundation::CONNECTION_ESTABLISHED_PROPERTY_MSG r{};
    foundation::copyText(r.szToken, "tok");
    foundation::copyText(r.szRemoteName, address);
    return r;
  }
  static foundation::CONNECTION_CLEARED_PROPERTY_MSG Released(std::uint32_t buttonId, const char* address,
                                                              std::uint32_t reason) {
    foundation::CONNECTION_CLEARED_PROPERTY_MSG c{};
    foundation::copyText(c.szToken, "tok");
    foundation::copyText(c.szAddress, address);
    c.request.property.buttonId = buttonId;
    c.callEndReason = reason;
    c.duration = 65'432;
    return c;
  }
  /// Every button back to ready, steady, released and without the answered mark.
  void resetButtons() {
    for (CallButton* b : page->GetAllButtons()) {
      b->SetState(1);
      b->SwitchOff();
      b->SetBlocked(false);
      window->Button_SetBlinkMode(b->buttonId, 1);
    }
    window->Page_SetTabBlink(page->GetPageId(), 1);
    window->Page_SetTabState(page->GetPageId(), 1);
  }
  /// The information window's lines once the queued texts are shown; the window is emptied afterwards.
  QStringList infos() {
    window->ProcessQueuedMessages();
    QStringList lines = window->InformationWindow().Lines();
    window->InformationWindow().clear();
    return lines;
  }
  std::uint32_t tabBlink() const { return page->m_nBlinkMode & 0xF; }
  int tabState() const { return page->m_nTabState; }
};

}  // namespace ui::testing
