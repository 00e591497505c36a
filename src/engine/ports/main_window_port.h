// engine/ports/main_window_port.h - What the engine uses of the main window and its call buttons besides
// the window's queue. The window answers these from a thread-safe index of its buttons, so the link
// thread never touches a widget; a simulated press is handed to the user-interface thread.
#pragma once

#include "engine/ports/connection_port.h"

#include <cstdint>
#include <string>
#include <vector>

namespace foundation {
class Queue;
struct BUTTON_PROPERTY_MSG;
}  // namespace foundation

namespace engine {

class MainWindowPort {
public:
  virtual ~MainWindowPort() = default;

  /// The main window's input queue (codes 0x44xx).
  virtual foundation::Queue& DialogQueue() = 0;

  /// Button ids: 0 when no call button matches.
  virtual std::uint32_t Button_FindByAddress(const std::string& address) = 0;
  virtual std::uint32_t Button_FindByCaption(const std::string& caption) = 0;
  /// The button's current properties (the first 1300 bytes of its request); false for an unknown id.
  virtual bool Button_GetProperty(std::uint32_t buttonId, foundation::BUTTON_PROPERTY_MSG& out) = 0;
  virtual int Button_GetType(std::uint32_t buttonId) = 0;
  virtual bool Button_GetAutoAnswer(std::uint32_t buttonId) = 0;
  /// Presses the button from code on the user-interface thread; returns at once.
  virtual void Button_SimulatePress(std::uint32_t buttonId, int pressMode) = 0;
  /// Re-fills the request from its button's current properties; unchanged when no button is found.
  virtual void Button_RefreshRequest(foundation::USER_REQUEST_MSG& request) = 0;
  virtual bool Button_IsRadiostationActive(const std::string& station) = 0;
  virtual bool Button_IsRadiostationSelected(const std::string& station) = 0;
  virtual std::string Button_GetSelectedRadiostation(const std::string& radioGroup) = 0;

  /// The number typed on the window's keypad.
  virtual std::string GetDialString() = 0;
  virtual std::vector<std::string> GetTalkDeviceList() = 0;
  /// Gives the connection the sound devices of the button with that line address, else the endpoint's
  /// default devices.
  virtual void SetLineConnectionButtonReference(ConnectionPort& connection, const std::string& lineAddress) = 0;
};

}  // namespace engine
