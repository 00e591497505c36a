// The picture a button shows for a receive or transmit mode is the picture of the device the intercom's calls
// play on or record from in that mode.
#include "ui/panel/device_pictures.h"

#include "platform/config_store.h"
#include "ui/panel/panel_services.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace ui {
namespace {

/// Each picture's device setting: the intercom's own devices, the reserve the endpoint's default device.
struct Settings {
  // Each setting's value is its own key name, so a device name read back tells which setting it
  // came from: the key "Headset1" holds "Headset1". The members are already built when this body
  // runs, so the maps can be read and the store registered.
  Settings() {
    platform::setSettingsStore(&store);
    for (const auto& [picture, setting] : receive) store.setString(setting.first, setting.second, setting.second);
    for (const auto& [picture, setting] : transmit) store.setString(setting.first, setting.second, setting.second);
  }
  // The registered pointer is to a member, so it is withdrawn before that member is destroyed.
  ~Settings() { platform::setSettingsStore(nullptr); }

  using Setting = std::pair<std::string, std::string>;  // section, key
  // The map key is the picture's number, not the mode's; the test gets from one to the other
  // through the picture function.
  const std::map<int, Setting> receive = {{1, {"EndPointParameters", "DefaultSoundPlayDevice"}},
                                          {2, {"InternalCommunicationControl", "Headset1"}},
                                          {3, {"InternalCommunicationControl", "Headset2"}},
                                          {4, {"InternalCommunicationControl", "Speaker"}},
                                          {5, {"InternalCommunicationControl", "Telephone"}}};
  // There is no picture 4 here, as that is the loudspeaker of the receive side. A transmit mode
  // that returned it would fail the lookup.
  const std::map<int, Setting> transmit = {{1, {"EndPointParameters", "DefaultSoundRecordDevice"}},
                                           {2, {"InternalCommunicationControl", "MicHeadset1"}},
                                           {3, {"InternalCommunicationControl", "MicHeadset2"}},
                                           {5, {"InternalCommunicationControl", "MicTelephone"}},
                                           {6, {"InternalCommunicationControl", "MicDesk"}},
                                           {7, {"InternalCommunicationControl", "MicHand1"}},
                                           {8, {"InternalCommunicationControl", "MicHand2"}}};
  platform::ConfigStore store;
};

TEST(DevicePictures, EachModesPictureShowsTheDeviceTheModeUses) {
  Settings settings;
  StationPanelServices services;
  using Device = std::string (StationPanelServices::*)();
  // Function and member pointers let one check serve both directions.
  const auto check = [&](const char* modeKey, int lastMode, int (*picture)(int),
                         const std::map<int, Settings::Setting>& devices, Device device) {
    for (int mode = 0; mode <= lastMode; ++mode) {
      SCOPED_TRACE(std::string(modeKey) + " " + std::to_string(mode));
      settings.store.setInteger("InternalCommunicationControl", modeKey, mode);
      // The mode leads to the expected device by way of its picture, and the service finds a
      // device from the stored mode on its own. Receive picture 4, for example, requires the
      // device "Speaker".
      const auto it = devices.find(picture(mode));
      // Stops before the end iterator is used. It leaves only the lambda, so the other direction
      // is still checked.
      ASSERT_NE(it, devices.end());
      EXPECT_EQ((services.*device)(), it->second.second);
    }
  };
  check("ReciveMode", 4, ReceiveModePicture, settings.receive, &StationPanelServices::intercomReceiveDevice);
  check("TransmitMode", 6, TransmitModePicture, settings.transmit, &StationPanelServices::intercomTransmitDevice);
  EXPECT_EQ(ReceiveModePicture(-1), 0) << "no mode: the cross";
  EXPECT_EQ(TransmitModePicture(-1), 0);
}

}  // namespace
}  // namespace ui
