// A terminal's call layer on 127.0.0.1 whose sound devices are simulated headsets: a usbsim process of its
// own presents "Headset #1", a device monitor with real sound threads opens it, and the endpoint opens its
// calls' device channels on that monitor.
#pragma once

#include "headset_end_point.h"
#include "support/temp_directory.h"
#include "terminal_fixture.h"
#include "usbsim_headset.h"

#include <string>

namespace calltest {

class UsbSimTerminal {
public:
  /// `usbsim` is the simulator's program. The settings store is the caller's (the monitor keeps its attach list
  /// there).
  explicit UsbSimTerminal(const std::string& usbsim) : headset(usbsim, dir.path) {}
  /// Waits until the monitor runs a sound thread for the headset.
  bool Start() { return headset.Start(); }

  testsupport::TempDirectory dir{"corvane-headset"};
  UsbSimHeadset headset;
  BasicTerminal<HeadsetEndPoint> side{platform::steadyClock(), nullptr, &headset.devices};
};

}  // namespace calltest
