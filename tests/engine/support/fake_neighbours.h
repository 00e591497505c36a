// engine/support/fake_neighbours.h - The USB device monitor, the notify thread, the main window and the
// web form page as the engine's tests need them: each keeps the queue(s) the engine posts to, answers
// queries from fields a test sets, and logs the calls it receives.
#pragma once

#include "engine/ports/main_window_port.h"
#include "engine/ports/notify_port.h"
#include "engine/ports/usb_monitor_port.h"
#include "engine/ports/web_form_port.h"
#include "engine/support/call_log.h"
#include "foundation/queue.h"
#include "foundation/records.h"

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace engine::test {

class FakeUsbMonitor final : public UsbMonitorPort {
public:
  /// The monitor's own queue.
  foundation::Queue& monitorQueue() { return m_monitorQueue; }
  /// Attaches a control device: records posted to its control thread land in the returned queue.
  foundation::Queue& addControlThread(const std::string& device);
  foundation::Queue* controlQueue(const std::string& device);
  CallLog& log() { return m_log; }

  /// A gate in SetSecondOperatorFilterMode: while closed, the call waits in the engine's thread, which a
  /// test uses to hold the link thread at a known point. waitHeld returns once a call waits (false after
  /// a generous deadline).
  void closeGate();
  bool waitHeld();
  void openGate();

  // Answers a test sets up.
  std::vector<std::string> playDevices, soundDevices, radioControlDevices, ggsTerminalDevices;
  std::string secondOperatorDevice;
  std::string recordFileName;
  bool headset1PttPressed = false, secondOperatorPttPressed = false;

  std::vector<std::string> GetSoundDeviceList(int kind) override { return kind == 1 ? playDevices : soundDevices; }
  std::vector<std::string> GetAllSoundDeviceNames() override { return soundDevices; }
  std::vector<std::string> GetRadioControlDeviceNames() override { return radioControlDevices; }
  std::vector<std::string> GetGgsTerminalDeviceNames() override { return ggsTerminalDevices; }
  std::string GetSecondOperatorDevice() override;
  bool HasSecondOperatorDevice() override { return !GetSecondOperatorDevice().empty(); }
  bool IsHeadset1PttPressed() override { return headset1PttPressed; }
  bool IsSecondOperatorPttPressed() override { return secondOperatorPttPressed; }
  std::string GetRecordFileName() override { return recordFileName; }
  bool PostToControlThread(const std::string& device, std::uint32_t code, std::uint32_t size,
                           const void* data) override;
  void PostToMonitor(std::uint32_t code, std::uint32_t size, const void* data) override;
  int ForceHeadset1Ptt(bool on) override;
  void SetInputGain(const std::string& device, double gain) override;
  int SetRecording(const std::string& device, int on) override;
  bool SetRTMode(bool on, const std::string& device) override;
  void SetSecondOperatorDevice(const std::string& device) override;
  void SetSecondOperatorFilterMode(int mode) override;
  bool AddDocumentingChannel(const std::string& device, const std::string& second, int kind, int mode) override;
  bool HasDocumentingChannel(const std::string& device, const std::string& second) override;
  bool RemoveDocumentingChannel(const std::string& device, const std::string& second) override;
  bool AddDocumentingChannelByRoute(const std::string& route, int flag, int mark) override;
  bool HasDocumentingChannelByRoute(const std::string& route) override;
  bool RemoveDocumentingChannelByRoute(const std::string& route) override;
  int Usb_PlaySoundFile(int volume, const std::string& playDevice, const std::string& documentingDevice,
                        const std::string& file) override;
  int Usb_PlaySine(int volume, const std::string& playDevice, const std::string& documentingDevice, int durationMs,
                   int f1, int f2, int f3, int silenceMs, int pulseCount) override;
  void PlayingListDelete(const std::string& device) override;
  void StopPlayingFile(const std::string& device, const std::string& file) override;

private:
  mutable std::mutex m_mutex;
  foundation::Queue m_monitorQueue;
  std::map<std::string, std::unique_ptr<foundation::Queue>> m_controlQueues;
  std::map<std::string, std::string> m_channels;  // "device:second" or route -> present
  CallLog m_log;
  std::mutex m_gateMutex;
  std::condition_variable m_gateCv;
  bool m_gateClosed = false;
  bool m_held = false;
};

class FakeNotify final : public NotifyPort {
public:
  CallLog& log() { return m_log; }

  // Answers a test sets up.
  bool busy = false;
  std::vector<std::string> busyHosts;
  bool forwardingAllowed = true;
  bool radioReceiverIdle = true;
  bool radiostationFree = true;
  bool radiostationUsedByOtherHost = false;
  std::vector<std::uint32_t> radiostationUsers;
  /// UpdateHostState throws, as a failing allocation would.
  bool refuseHostUpdates = false;

  foundation::Queue& NotifyQueue() override { return m_queue; }
  bool IsBusy() override { return busy; }
  bool IsHostBusy(const std::string& address) override;
  bool IsForwardingAllowed(const std::string& target) override;
  bool IsRadioReceiverIdle(const std::string& station) override;
  bool IsRadiostationFree(const std::string& station, std::uint8_t priority) override;
  bool IsRadiostationUsedByOtherHost(const std::string& station) override;
  std::vector<std::uint32_t> GetRadiostationUsers(const std::string& station) override;
  int UpdateHostState(const std::string& host) override;
  void HostNameMap_Add(std::uint32_t host, const std::string& name) override;
  std::vector<std::string> HostNameMap_RemoveHost(std::uint32_t host) override;
  void HostNameMap_Remove(std::uint32_t host, const std::string& name) override;

private:
  foundation::Queue m_queue;
  CallLog m_log;
};

/// One call button of the fake window.
struct FakeButton {
  foundation::BUTTON_PROPERTY_MSG property{};
  bool autoAnswer = false;
};

class FakeMainWindow final : public MainWindowPort {
public:
  /// Adds (or replaces) a button; its id, address and caption come from the property record.
  void addButton(const FakeButton& button);
  CallLog& log() { return m_log; }

  std::string dialString;
  std::vector<std::string> talkDevices;
  std::vector<std::string> activeStations, selectedStations;
  std::map<std::string, std::string> selectedStationOfGroup;

  foundation::Queue& DialogQueue() override { return m_queue; }
  std::uint32_t Button_FindByAddress(const std::string& address) override;
  std::uint32_t Button_FindByCaption(const std::string& caption) override;
  bool Button_GetProperty(std::uint32_t buttonId, foundation::BUTTON_PROPERTY_MSG& out) override;
  int Button_GetType(std::uint32_t buttonId) override;
  bool Button_GetAutoAnswer(std::uint32_t buttonId) override;
  void Button_SimulatePress(std::uint32_t buttonId, int pressMode) override;
  void Button_RefreshRequest(foundation::USER_REQUEST_MSG& request) override;
  bool Button_IsRadiostationActive(const std::string& station) override;
  bool Button_IsRadiostationSelected(const std::string& station) override;
  std::string Button_GetSelectedRadiostation(const std::string& radioGroup) override;
  std::string GetDialString() override;
  std::vector<std::string> GetTalkDeviceList() override;
  void SetLineConnectionButtonReference(ConnectionPort& connection, const std::string& lineAddress) override;

private:
  const FakeButton* findLocked(std::uint32_t buttonId) const;

  mutable std::mutex m_mutex;
  foundation::Queue m_queue;
  std::vector<FakeButton> m_buttons;
  CallLog m_log;
};

/// The fields added to the "Parameters" page, in order.
class FakeWebForm final : public WebFormPort {
public:
  struct Field {
    std::string kind;  // "bool", "string", "int"
    std::string key;
    std::string title;
    std::string value;
  };
  std::vector<Field> fields;

  void AddBooleanField(const std::string& key, const std::string& title, bool value) override;
  void AddStringField(const std::string& key, const std::string& title, int width, const std::string& value) override;
  void AddIntegerField(const std::string& key, const std::string& title, int minimum, int maximum, int value,
                       const std::string& help) override;
};

}  // namespace engine::test
