// ui/window/main_window_handlers.h - The main window's handlers of the records other threads post to it,
// beside the panel operations and the incoming and cleared calls that the window handles itself. The page
// dialogs (`PageDialogs`) implement every one in the terminal; none has a default, so that no report can be
// dropped by a handler nobody wrote. The event hub has checked each record's size before the call; texts are
// bounded by their record. User-interface thread only.
#pragma once

#include "foundation/button_records.h"
#include "foundation/call_records.h"
#include "foundation/device_records.h"
#include "foundation/queue.h"
#include "foundation/state_records.h"

#include <cstdint>
#include <string>

namespace ui {

class MainWindowHandlers {
public:
  virtual ~MainWindowHandlers() = default;

  // Buttons.
  virtual void Button_SelectTalkDevice(const foundation::LINK_MSG&) = 0;
  virtual void Button_SelectVolume(const foundation::LINK_MSG&) = 0;

  // Devices and the page dialogs.
  /// The record-level, volume and sound-channel dialogs show the devices anew.
  virtual void RefreshDeviceDialogs() = 0;
  virtual void RefreshRadiostationsDialog() = 0;
  virtual void UpdateUsbStatistic(const foundation::LINK_MSG&) = 0;
  virtual void InternalMode_DeviceSet(const foundation::LINK_MSG&) = 0;
  virtual void RadioMode_ReceiveDeviceSet(const std::string&) = 0;
  virtual void RadioMode_TransmitDeviceSet(const std::string&) = 0;
  virtual void TalkDevice_ShowMissing() = 0;
  virtual void TalkDevice_ShowPresent() = 0;
  virtual void ToggleInternalModeDialog() = 0;
  virtual void ShowFrequencyDialog(const std::string&) = 0;
  virtual void IncomingQueue_AddCall(const foundation::INCOMING_CALL_PROPERTY_MSG&) = 0;
  virtual void IncomingQueue_RemoveCall(const std::string&) = 0;
  /// The button property dialog after an edit: read-only view, the button's properties, shown.
  virtual void PropertyDialog_EndEditing(std::uint32_t) = 0;
  virtual void PropertyDialog_BeginEditing(std::uint32_t) = 0;
};

}  // namespace ui
