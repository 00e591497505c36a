// The dialog fixture with its store as the process's settings and the attached devices of a fake.
#pragma once

#include "dialog_fixture.h"
#include "fake_talk_devices.h"

#include <string>

namespace ui::testing {

class TalkDialogFixture : public DialogFixture {
protected:
  TalkDialogFixture() { platform::setSettingsStore(&store); }
  ~TalkDialogFixture() override { platform::setSettingsStore(nullptr); }

  static std::string Section(const std::string& station) { return "RadiostationsControl\\" + station; }
  /// A configured station with a description.
  void AddStation(const std::string& station, const std::string& description) {
    store.setString("Radiostations", station, description);
  }

  FakeTalkDevices devices;
};

}  // namespace ui::testing
