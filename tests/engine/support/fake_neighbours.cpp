/*
 * Answers the engine's calls in memory, without devices, network or windows. Action calls mostly
 * just write their name and arguments to a log and return a fixed result, so changing a format
 * string changes the text a test finds there. Queries read public fields or small private
 * containers, and posted records land in real foundation queues that a test can inspect. In the
 * USB monitor and the main window, m_mutex guards the private containers, while a separate mutex
 * and condition variable form the gate that can stop an engine thread at a known point.
 */
#include "engine/support/fake_neighbours.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace engine::test {

namespace {
// Matches whole strings exactly, including case; an empty list gives false.
bool contains(const std::vector<std::string>& list, const std::string& text) {
  return std::find(list.begin(), list.end(), text) != list.end();
}
}  // namespace

// Calling it again for the same device returns the same queue with its records intact. The
// reference outlives the lock because each queue sits on the heap and no method here erases one.
foundation::Queue& FakeUsbMonitor::addControlThread(const std::string& device) {
  std::lock_guard lock(m_mutex);
  // For a new device operator[] inserts a null pointer; it is filled before the mutex is released,
  // so no other method sees the empty slot.
  auto& slot = m_controlQueues[device];
  if (!slot) slot = std::make_unique<foundation::Queue>();
  return *slot;
}

// Only looks up: an unattached device gives null and is not added.
foundation::Queue* FakeUsbMonitor::controlQueue(const std::string& device) {
  std::lock_guard lock(m_mutex);
  const auto it = m_controlQueues.find(device);
  return it == m_controlQueues.end() ? nullptr : it->second.get();
}

std::string FakeUsbMonitor::GetSecondOperatorDevice() {
  std::lock_guard lock(m_mutex);
  return secondOperatorDevice;
}

bool FakeUsbMonitor::PostToControlThread(const std::string& device, std::uint32_t code, std::uint32_t size,
                                         const void* data) {
  std::lock_guard lock(m_mutex);
  const auto it = m_controlQueues.find(device);
  // Without an earlier addControlThread for this device the record is dropped, with no log line;
  // false is the only sign.
  if (it == m_controlQueues.end()) return false;
  it->second->Post(code, size, data);
  return true;
}

void FakeUsbMonitor::PostToMonitor(std::uint32_t code, std::uint32_t size, const void* data) {
  m_monitorQueue.Post(code, size, data);
}

// Doesn't touch headset1PttPressed, so IsHeadset1PttPressed keeps giving the value the test set.
int FakeUsbMonitor::ForceHeadset1Ptt(bool on) {
  m_log.add(fmt::format("ForceHeadset1Ptt {}", on));
  return 1;
}

void FakeUsbMonitor::SetInputGain(const std::string& device, double gain) {
  m_log.add(fmt::format("SetInputGain {} {}", device, gain));
}

int FakeUsbMonitor::SetRecording(const std::string& device, int on) {
  m_log.add(fmt::format("SetRecording {} {}", device, on));
  return 1;
}

bool FakeUsbMonitor::SetRTMode(bool on, const std::string& device) {
  m_log.add(fmt::format("SetRTMode {} {}", on, device));
  return true;
}

// Besides logging, this changes later answers: GetSecondOperatorDevice returns the new name, and
// an empty one makes HasSecondOperatorDevice false.
void FakeUsbMonitor::SetSecondOperatorDevice(const std::string& device) {
  m_log.add("SetSecondOperatorDevice " + device);
  std::lock_guard lock(m_mutex);
  secondOperatorDevice = device;
}

void FakeUsbMonitor::SetSecondOperatorFilterMode(int mode) {
  m_log.add(fmt::format("SetSecondOperatorFilterMode {}", mode));
  std::unique_lock lock(m_gateMutex);
  // Set under the gate mutex before notifying, so waitHeld can't miss it. If the gate is open, the
  // mutex is not released before m_held is cleared again, and waitHeld never sees the passing
  // call.
  m_held = true;
  m_gateCv.notify_all();
  // Waiting releases the mutex, which lets waitHeld and openGate run. The predicate absorbs
  // spurious wake-ups. There is no timeout, so a test that closes the gate must open it again
  // before joining the engine thread.
  m_gateCv.wait(lock, [this] { return !m_gateClosed; });
  m_held = false;
}

// Needs no notification, since closing can't release a waiter. Close it before the engine reaches
// SetSecondOperatorFilterMode; a call that has already passed is not stopped.
void FakeUsbMonitor::closeGate() {
  std::lock_guard lock(m_gateMutex);
  m_gateClosed = true;
}

bool FakeUsbMonitor::waitHeld() {
  std::unique_lock lock(m_gateMutex);
  // Returns at once if a call is already held; otherwise gives the predicate's value after at most
  // about 10 seconds, so false means that no call arrived.
  return m_gateCv.wait_for(lock, std::chrono::seconds(10), [this] { return m_held; });
}

void FakeUsbMonitor::openGate() {
  std::lock_guard lock(m_gateMutex);
  m_gateClosed = false;
  m_gateCv.notify_all();
}

bool FakeUsbMonitor::AddDocumentingChannel(const std::string& device, const std::string& second, int kind, int mode) {
  m_log.add(fmt::format("AddDocumentingChannel {} {} {} {}", device, second, kind, mode));
  std::lock_guard lock(m_mutex);
  // Device "a" and second "b" make the key "a:b". Adding the pair twice returns false the second
  // time and keeps the first entry, though both attempts are logged; kind and mode go only to the
  // log.
  return m_channels.emplace(device + ":" + second, "channel").second;
}

bool FakeUsbMonitor::HasDocumentingChannel(const std::string& device, const std::string& second) {
  std::lock_guard lock(m_mutex);
  return m_channels.count(device + ":" + second) > 0;
}

bool FakeUsbMonitor::RemoveDocumentingChannel(const std::string& device, const std::string& second) {
  m_log.add(fmt::format("RemoveDocumentingChannel {} {}", device, second));
  std::lock_guard lock(m_mutex);
  // erase returns 0 or 1 here, so removing an absent channel gives false.
  return m_channels.erase(device + ":" + second) > 0;
}

bool FakeUsbMonitor::AddDocumentingChannelByRoute(const std::string& route, int flag, int mark) {
  m_log.add(fmt::format("AddDocumentingChannelByRoute {} {} {}", route, flag, mark));
  std::lock_guard lock(m_mutex);
  // Routes share m_channels with the device pairs and use the bare route as key, so route "a:b"
  // and the pair "a", "b" are the same entry.
  return m_channels.emplace(route, "route").second;
}

bool FakeUsbMonitor::HasDocumentingChannelByRoute(const std::string& route) {
  std::lock_guard lock(m_mutex);
  return m_channels.count(route) > 0;
}

bool FakeUsbMonitor::RemoveDocumentingChannelByRoute(const std::string& route) {
  m_log.add("RemoveDocumentingChannelByRoute " + route);
  std::lock_guard lock(m_mutex);
  return m_channels.erase(route) > 0;
}

int FakeUsbMonitor::Usb_PlaySoundFile(int volume, const std::string& playDevice, const std::string& documentingDevice,
                                      const std::string& file) {
  m_log.add(fmt::format("Usb_PlaySoundFile {} {} {} {}", volume, playDevice, documentingDevice, file));
  return 1;
}

int FakeUsbMonitor::Usb_PlaySine(int volume, const std::string& playDevice, const std::string& documentingDevice,
                                 int durationMs, int f1, int f2, int f3, int silenceMs, int pulseCount) {
  m_log.add(fmt::format("Usb_PlaySine {} {} {} {} {} {} {} {} {}", volume, playDevice, documentingDevice, durationMs,
                        f1, f2, f3, silenceMs, pulseCount));
  return 1;
}

void FakeUsbMonitor::PlayingListDelete(const std::string& device) { m_log.add("PlayingListDelete " + device); }

void FakeUsbMonitor::StopPlayingFile(const std::string& device, const std::string& file) {
  m_log.add(fmt::format("StopPlayingFile {} {}", device, file));
}

// Looks only at busyHosts; the separate busy flag has no effect on it.
bool FakeNotify::IsHostBusy(const std::string& address) { return contains(busyHosts, address); }
// The argument is ignored here and in the three radio station queries below: one field answers for
// every target or station.
bool FakeNotify::IsForwardingAllowed(const std::string&) { return forwardingAllowed; }
bool FakeNotify::IsRadioReceiverIdle(const std::string&) { return radioReceiverIdle; }
bool FakeNotify::IsRadiostationFree(const std::string&, std::uint8_t) { return radiostationFree; }
bool FakeNotify::IsRadiostationUsedByOtherHost(const std::string&) { return radiostationUsedByOtherHost; }
std::vector<std::uint32_t> FakeNotify::GetRadiostationUsers(const std::string&) { return radiostationUsers; }

int FakeNotify::UpdateHostState(const std::string& host) {
  m_log.add("UpdateHostState " + host);
  // Thrown after logging, so a refused update still leaves its line in the log.
  if (refuseHostUpdates) throw std::runtime_error("host update refused");
  return 1;
}

void FakeNotify::HostNameMap_Add(std::uint32_t host, const std::string& name) {
  m_log.add(fmt::format("HostNameMap_Add {} {}", host, name));
}

std::vector<std::string> FakeNotify::HostNameMap_RemoveHost(std::uint32_t host) {
  m_log.add(fmt::format("HostNameMap_RemoveHost {}", host));
  // Always empty, because HostNameMap_Add only logs and stores no names.
  return {};
}

void FakeNotify::HostNameMap_Remove(std::uint32_t host, const std::string& name) {
  m_log.add(fmt::format("HostNameMap_Remove {} {}", host, name));
}

void FakeMainWindow::addButton(const FakeButton& button) {
  std::lock_guard lock(m_mutex);
  for (FakeButton& existing : m_buttons) {
    if (existing.property.buttonId == button.property.buttonId) {
      // Replaces in place, so the button keeps its position; that matters because the searches by
      // address and caption return the first match.
      existing = button;
      return;
    }
  }
  m_buttons.push_back(button);
}

// The caller must hold m_mutex and finish with the pointer before releasing it, since addButton
// may reallocate the vector. It doesn't lock by itself because std::mutex is not recursive.
const FakeButton* FakeMainWindow::findLocked(std::uint32_t buttonId) const {
  for (const FakeButton& button : m_buttons)
    if (button.property.buttonId == buttonId) return &button;
  return nullptr;
}

std::uint32_t FakeMainWindow::Button_FindByAddress(const std::string& address) {
  std::lock_guard lock(m_mutex);
  for (const FakeButton& button : m_buttons)
    if (foundation::fieldText(button.property.address) == address) return button.property.buttonId;
  // 0 stands for "not found", so give test buttons non-zero ids.
  return 0;
}

std::uint32_t FakeMainWindow::Button_FindByCaption(const std::string& caption) {
  std::lock_guard lock(m_mutex);
  for (const FakeButton& button : m_buttons)
    if (foundation::fieldText(button.property.caption) == caption) return button.property.buttonId;
  return 0;
}

bool FakeMainWindow::Button_GetProperty(std::uint32_t buttonId, foundation::BUTTON_PROPERTY_MSG& out) {
  std::lock_guard lock(m_mutex);
  const FakeButton* button = findLocked(buttonId);
  // On an unknown id, out keeps whatever the caller had in it.
  if (button == nullptr) return false;
  out = button->property;
  return true;
}

int FakeMainWindow::Button_GetType(std::uint32_t buttonId) {
  std::lock_guard lock(m_mutex);
  const FakeButton* button = findLocked(buttonId);
  return button ? static_cast<int>(button->property.type) : 0;
}

bool FakeMainWindow::Button_GetAutoAnswer(std::uint32_t buttonId) {
  std::lock_guard lock(m_mutex);
  const FakeButton* button = findLocked(buttonId);
  return button && button->autoAnswer;
}

void FakeMainWindow::Button_SimulatePress(std::uint32_t buttonId, int pressMode) {
  // Only recorded: no button changes and nothing is posted to the dialog queue.
  m_log.add(fmt::format("Button_SimulatePress {} {}", buttonId, pressMode));
}

void FakeMainWindow::Button_RefreshRequest(foundation::USER_REQUEST_MSG& request) {
  std::lock_guard lock(m_mutex);
  // The id inside the request selects the button, whose whole property record then replaces the
  // request's. Other parts of the request stay as they were, and an unknown id changes nothing.
  if (const FakeButton* button = findLocked(request.property.buttonId)) request.property = button->property;
}

bool FakeMainWindow::Button_IsRadiostationActive(const std::string& station) { return contains(activeStations, station); }
bool FakeMainWindow::Button_IsRadiostationSelected(const std::string& station) {
  return contains(selectedStations, station);
}

std::string FakeMainWindow::Button_GetSelectedRadiostation(const std::string& radioGroup) {
  // Uses find because operator[] would add an empty entry for each unknown group that is asked
  // about.
  const auto it = selectedStationOfGroup.find(radioGroup);
  return it == selectedStationOfGroup.end() ? std::string{} : it->second;
}

std::string FakeMainWindow::GetDialString() { return dialString; }
std::vector<std::string> FakeMainWindow::GetTalkDeviceList() { return talkDevices; }

void FakeMainWindow::SetLineConnectionButtonReference(ConnectionPort& connection, const std::string& lineAddress) {
  // Only the token is read; the connection's button reference stays unchanged.
  m_log.add(fmt::format("SetLineConnectionButtonReference {} {}", connection.GetCallToken(), lineAddress));
}

void FakeWebForm::AddBooleanField(const std::string& key, const std::string& title, bool value) {
  // Stored as text so that all field kinds share one Field layout: true becomes "1", false "0".
  fields.push_back({"bool", key, title, value ? "1" : "0"});
}

void FakeWebForm::AddStringField(const std::string& key, const std::string& title, int, const std::string& value) {
  fields.push_back({"string", key, title, value});
}

void FakeWebForm::AddIntegerField(const std::string& key, const std::string& title, int, int, int value,
                                  const std::string&) {
  // Minimum, maximum and help are dropped and the value is not clamped, so 25 is stored as "25"
  // whatever the limits are.
  fields.push_back({"int", key, title, std::to_string(value)});
}

}  // namespace engine::test
