// bench/support/sim_terminal.h - One terminal of a call bench: a simulated headset (a usbsim process of its own
// behind a device monitor with real sound threads) and a call layer on 127.0.0.1 that opens its calls' channels
// on it at the terminal's default jitter delays, and the call placed from one such terminal to another with "headset #1" both ways.
#pragma once

#include "audio/filter_info.h"
#include "call/my_endpoint.h"
#include "call/usbsim_headset.h"
#include "engine/ports/connection_port.h"
#include "foundation/call_records.h"
#include "foundation/message_codes.h"
#include "foundation/queue.h"
#include "foundation/record_text.h"
#include "platform/config_store.h"
#include "platform/timer_service.h"
#include "support/wait_until.h"
#include "usb/usb_sound_device_thread.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace benchsupport {

/// `EndPoint` is the terminal's endpoint class; its answered calls should use "headset #1".
template <class EndPoint>
class SimTerminal {
public:
  /// `usbsim` is the simulator's program; `dir`, made here when missing, holds its socket and the monitor's files.
  SimTerminal(const std::string& usbsim, const std::filesystem::path& dir)
      : headset(usbsim, madeDirectory(dir)),
        endpoint(call::EndPointContext{linkQueue, config, timers, nullptr, nullptr, nullptr, nullptr, nullptr,
                                       &headset.devices}) {
    endpoint.SetAudioJitterDelay(call::kDefaultMinJitterMs, call::kDefaultMaxJitterMs);
  }

  /// Waits for the headset's sound thread and starts the listener on a free port.
  bool Start() {
    if (!headset.Start() || !endpoint.StartListener("ip$127.0.0.1:0")) return false;
    const std::string address = endpoint.GetListenerAddresses().back();
    port = address.substr(address.rfind(':') + 1);
    return true;
  }
  /// Waits for a record of `code` on the link queue and returns its data.
  std::vector<std::byte> WaitForRecord(std::uint32_t code) {
    std::vector<std::byte> data;
    testsupport::waitUntil([&] {
      foundation::LINK_MSG msg;
      while (linkQueue.Get(msg))
        if (msg.code == code && data.empty()) {
          data.assign(msg.data.get(), msg.data.get() + msg.size);
          return true;
        }
      return false;
    });
    return data;
  }
  /// Puts `notifier` behind the headset's sound thread: on what it records (side 0) or what it plays (side 1).
  bool ProbeSoundThread(const audio::PacketNotifier& notifier, int side) {
    const auto thread =
        std::dynamic_pointer_cast<usb::UsbSoundDeviceThread>(headset.monitor().FindSoundThread("headset #1"));
    if (!thread) return false;
    thread->AddFilterHandler(&notifier, side);
    return true;
  }
  /// Sends a command and waits until the simulator has run it.
  void Run(const std::string& command) {
    headset.sim.Send(command);
    const std::string mark = "done-" + std::to_string(++m_marks);
    headset.sim.Send("echo " + mark);
    headset.sim.WaitForLine(mark);
  }

  calltest::UsbSimHeadset headset;
  platform::ConfigStore config;
  foundation::Queue linkQueue;
  platform::TimerService timers{platform::steadyClock(), "BenchCallTimers"};
  EndPoint endpoint;
  std::string port;

private:
  static const std::filesystem::path& madeDirectory(const std::filesystem::path& dir) {
    std::filesystem::create_directories(dir);
    return dir;
  }

  int m_marks = 0;
};

/// Places a call from `caller`'s "headset #1" to `callee` and has the callee answer it; false when the answer
/// was refused.
template <class CallerEndPoint, class CalleeEndPoint>
bool PlaceHeadsetCall(SimTerminal<CallerEndPoint>& caller, SimTerminal<CalleeEndPoint>& callee) {
  foundation::USER_REQUEST_MSG request{};
  request.property.buttonId = 7;
  foundation::copyText(request.property.address, "127.0.0.1:" + callee.port);
  foundation::copyText(request.property.speaker, "headset #1");
  foundation::copyText(request.property.microphone, "headset #1");
  std::string token;
  engine::ConnectionLock placed(caller.endpoint.MakeCallLocked(request, token));
  placed = engine::ConnectionLock(nullptr);
  const auto incoming = callee.WaitForRecord(foundation::ENDPOINT_INCOMING_CALL);
  foundation::INCOMING_CALL_PROPERTY_MSG record{};
  if (incoming.size() == sizeof record) std::memcpy(&record, incoming.data(), sizeof record);
  return callee.endpoint.AnswerCall(std::string(foundation::fieldText(record.szToken)), nullptr) != 0;
}

}  // namespace benchsupport
