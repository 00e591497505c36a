// The device monitor's query interface: device lists by kind, threads by name, and the per-device settings
// that it hands to the devices' sound threads. Every operation runs on the caller's thread.
#include "usb/usb_device_monitor.h"

#include "audio/mix_pcm_samples.h"
#include "foundation/globals.h"
#include "usb/traced_lock.h"

#include "platform/trace.h"

#include <algorithm>
#include <cstring>

namespace usb {

namespace {

constexpr const char* kBluetoothAudio = "bluetooth av/hs audio";

// Removes at most one match; a list without the entry stays as it is.
void removeFirst(std::vector<std::string>& list, std::string_view entry) {
  const auto it = std::find(list.begin(), list.end(), entry);
  if (it != list.end()) list.erase(it);
}

}  // namespace

// Outside setup mode the list is left alone. The search runs over the growing list, so a name that
// occurs twice in the attach list is added once, and the caller's own names keep their place at
// the front.
void CUsbDeviceMonitor::MergeAttachList(std::vector<std::string>& list) const {
  if (!foundation::g_SetupMode) return;
  for (auto& entry : ReadAttachList())
    if (std::find(list.begin(), list.end(), entry) == list.end()) list.push_back(std::move(entry));
}

// Runs keep for each device while m_deviceLock is held, so a predicate should stay short and must
// not ask for that lock itself. The result holds copies of the names and stays valid when devices
// leave.
std::vector<std::string> CUsbDeviceMonitor::ListDevices(const std::function<bool(const CUsbDevice&)>& keep,
                                                        bool merged) const {
  std::vector<std::string> names;
  {
    TracedSemaphoreLock lock(m_deviceLock);
    for (const auto& entry : m_devices)
      if (keep(*entry.device)) names.push_back(entry.device->GetName());
  }
  // Merged after the inner block has released m_deviceLock, so reading the attach list does not
  // hold up other users of the device map.
  if (merged) MergeAttachList(names);
  return names;
}

// Kind 1 narrows the list to devices for which IsSoundKind(1) holds; any other value takes every
// sound device. The filter applies to attached devices only: in setup mode the merged names are
// added without it.
std::vector<std::string> CUsbDeviceMonitor::GetSoundDeviceNames(int kind) const {
  return ListDevices([kind](const CUsbDevice& d) { return d.IsSoundDevice() && (kind != 1 || d.IsSoundKind(1)); },
                     true);
}

std::vector<std::string> CUsbDeviceMonitor::GetSoundDeviceList(int kind) const {
  auto names = GetSoundDeviceNames(kind);
  removeFirst(names, kBluetoothAudio);
  return names;
}

// Passes false for merged, so even in setup mode the result names only devices in the map.
std::vector<std::string> CUsbDeviceMonitor::GetAttachedSoundDeviceNames() const {
  return ListDevices([](const CUsbDevice& d) { return d.IsSoundDevice(); }, false);
}

std::vector<std::string> CUsbDeviceMonitor::GetAllSoundDeviceNames() const {
  auto names = GetAttachedSoundDeviceNames();
  removeFirst(names, kBluetoothAudio);
  return names;
}

std::vector<std::string> CUsbDeviceMonitor::GetControlDeviceNames() const {
  return ListDevices([](const CUsbDevice& d) { return d.IsControlDevice(); }, true);
}

std::vector<std::string> CUsbDeviceMonitor::GetRadioControlDeviceNames() const {
  return ListDevices([](const CUsbDevice& d) { return d.IsControlDevice() || d.IsRadioVolumeDevice(); }, true);
}

std::vector<std::string> CUsbDeviceMonitor::GetPttDeviceNames() const {
  return ListDevices([](const CUsbDevice& d) { return d.IsPttDevice(); }, true);
}

std::vector<std::string> CUsbDeviceMonitor::GetGgsTerminalDeviceNames() const {
  return ListDevices([](const CUsbDevice& d) { return d.IsGgsTerminalDevice(); }, true);
}

// Takes m_controlLock, through FindControlThread, while m_deviceLock is held. Code that needs both
// locks must keep this order, or two threads could block each other.
std::vector<std::string> CUsbDeviceMonitor::GetControlDeviceStates() const {
  std::vector<std::string> entries;
  {
    TracedSemaphoreLock lock(m_deviceLock);
    for (const auto& entry : m_devices) {
      const CUsbDevice& device = *entry.device;
      if (!device.IsControlDevice()) continue;
      std::string text = device.GetName();
      // Only these two kinds can get a state suffix, and only while a control thread exists under
      // the device's name; otherwise the entry is the plain name.
      if (device.IsRadioVolumeDevice() || device.IsGgsTerminalDevice())
        if (const auto thread = FindControlThread(text))
          text += ControlStateSuffix(*thread, device.IsRadioVolumeDevice());
      entries.push_back(std::move(text));
    }
  }
  MergeAttachList(entries);
  return entries;
}

// Returns a shared pointer rather than a reference into the map, so the caller can use the thread
// after m_soundLock is released, even if its entry is removed meanwhile. An unknown name gives
// nullptr, which callers must test.
std::shared_ptr<CUsbSoundThread> CUsbDeviceMonitor::FindSoundThread(const std::string& name) const {
  std::lock_guard lock(m_soundLock);
  const auto it = m_soundThreads.find(name);
  return it == m_soundThreads.end() ? nullptr : it->second;
}

std::shared_ptr<CUsbControlThread> CUsbDeviceMonitor::FindControlThread(const std::string& name) const {
  std::lock_guard lock(m_controlLock);
  const auto it = m_controlThreads.find(name);
  return it == m_controlThreads.end() ? nullptr : it->second;
}

// A snapshot: callers can loop over it and call into the threads without holding m_soundLock, and
// each thread lives at least as long as the returned vector.
std::vector<std::shared_ptr<CUsbSoundThread>> CUsbDeviceMonitor::GetSoundThreadList() const {
  std::lock_guard lock(m_soundLock);
  std::vector<std::shared_ptr<CUsbSoundThread>> threads;
  for (const auto& [name, thread] : m_soundThreads) threads.push_back(thread);
  return threads;
}

// Posts while m_controlLock is held, so the entry cannot leave the map between lookup and post.
// False means either that the device has no control thread or that the queue did not take the
// message.
bool CUsbDeviceMonitor::PostToControlThread(const std::string& device, std::uint32_t code, std::uint32_t size,
                                            const void* data) {
  std::lock_guard lock(m_controlLock);
  const auto it = m_controlThreads.find(device);
  return it != m_controlThreads.end() && it->second->GetQueue().Post(code, size, data);
}

int CUsbDeviceMonitor::SetOutputGain(const std::string& name, double gain) {
  if (const auto thread = FindSoundThread(name)) return thread->SetOutputGain(gain);
  // Without a sound thread the answer depends on the global setting: 1 when g_ButtonControlEnable
  // is 0, otherwise 0. The setters below give a plain 0 in that case.
  return foundation::g_ButtonControlEnable == 0 ? 1 : 0;
}

int CUsbDeviceMonitor::SetInputGain(const std::string& name, double gain) {
  const auto thread = FindSoundThread(name);
  return thread ? thread->SetInputGain(gain) : 0;
}

int CUsbDeviceMonitor::SetOutputScaleHold(const std::string& name, bool hold) {
  const auto thread = FindSoundThread(name);
  return thread ? thread->SetOutputScaleHold(hold) : 0;
}

int CUsbDeviceMonitor::SetLoopback(const std::string& name, bool enable, int value) {
  const auto thread = FindSoundThread(name);
  return thread ? thread->SetLoopback(enable, value) : 0;
}

int CUsbDeviceMonitor::SetSelfListening(const std::string& name, bool enable, double level) {
  const auto thread = FindSoundThread(name);
  return thread ? thread->SetSelfListening(enable, level) : 0;
}

int CUsbDeviceMonitor::SetUserRecording(const std::string& name, bool on) {
  const auto thread = FindSoundThread(name);
  return thread ? thread->SetUserRecording(on) : 0;
}

// The result tells whether a thread was found. On 0 the caller's gain keeps its earlier value, so
// it must not be read as the device's gain.
int CUsbDeviceMonitor::GetOutputGain(const std::string& name, double& gain) const {
  const auto thread = FindSoundThread(name);
  if (!thread) return 0;
  thread->GetOutputGain(gain);
  return 1;
}

int CUsbDeviceMonitor::GetInputGain(const std::string& name, double& gain) const {
  const auto thread = FindSoundThread(name);
  if (!thread) return 0;
  thread->GetInputGain(gain);
  return 1;
}

bool CUsbDeviceMonitor::GetLoopback(const std::string& name, int& value) const {
  const auto thread = FindSoundThread(name);
  return thread && thread->GetLoopback(value);
}

bool CUsbDeviceMonitor::GetSelfListening(const std::string& name, double& level) const {
  const auto thread = FindSoundThread(name);
  return thread && thread->GetSelfListening(level);
}

bool CUsbDeviceMonitor::SetInputMonitorLine(const std::string& name, bool enable) {
  const auto thread = FindSoundThread(name);
  return thread && thread->SetInputMonitorLine(enable);
}

bool CUsbDeviceMonitor::IsPttPressed(const std::string& name) const {
  std::lock_guard lock(m_soundLock);
  const auto it = m_soundThreads.find(name);
  return it != m_soundThreads.end() && it->second->IsPttPressed();
}

bool CUsbDeviceMonitor::IsHeadset1PttPressed() const { return IsPttPressed(GetHeadset1Name()); }

// An empty name means that no second operator device is set, and then no lookup is made.
bool CUsbDeviceMonitor::IsSecondOperatorPttPressed() const {
  const std::string device = GetSecondOperatorDevice();
  return !device.empty() && IsPttPressed(device);
}

// Returns the flag, not success: false comes back both when headset 1 has no thread and when the
// forced state was just cleared. SetHeadset1PttPressed differs, giving true whenever the thread
// exists.
bool CUsbDeviceMonitor::ForceHeadset1Ptt(bool flag) {
  std::lock_guard lock(m_soundLock);
  const auto it = m_soundThreads.find(GetHeadset1Name());
  if (it == m_soundThreads.end()) return false;
  it->second->SetForcedPtt(flag);
  return flag;
}

bool CUsbDeviceMonitor::SetHeadset1PttPressed(bool flag) {
  std::lock_guard lock(m_soundLock);
  const auto it = m_soundThreads.find(GetHeadset1Name());
  if (it == m_soundThreads.end()) return false;
  CTRACE(5, "Device monitor: push-to-talk of {} set {}", GetHeadset1Name(), flag ? "pressed" : "released");
  it->second->SetPttPressed(flag);
  return true;
}

// The inner block releases m_namesLock before the threads are told, and the loop runs on a
// snapshot, so neither lock is held during the calls into the threads.
void CUsbDeviceMonitor::SetSecondOperatorDevice(const std::string& name) {
  {
    std::lock_guard lock(m_namesLock);
    m_secondOperatorDevice = name;
  }
  for (const auto& thread : GetSoundThreadList()) thread->SetSecondOperatorDevice(name);
}

std::string CUsbDeviceMonitor::GetSecondOperatorDevice() const {
  std::lock_guard lock(m_namesLock);
  return m_secondOperatorDevice;
}

// The mode is not stored here; it reaches only the threads that are in the map at the time of the
// call.
void CUsbDeviceMonitor::SetSecondOperatorFilterMode(int mode) {
  for (const auto& thread : GetSoundThreadList()) thread->SetSecondOperatorFilterMode(mode);
}

void CUsbDeviceMonitor::SetWriteDisabled(bool flag) {
  // A sound thread works the same device object that the map holds, so one flag covers both.
  TracedSemaphoreLock lock(m_deviceLock);
  for (const auto& entry : m_devices)
    if (entry.device->IsWriteBlockableDevice()) entry.device->SetNoWrite(flag);
}

int CUsbDeviceMonitor::SetRTMode(int mode, const std::string& device) {
  // Both names are fetched before m_soundLock is taken, which keeps their getters out of the
  // locked section.
  const std::string radio = GetRadioDocumentizeDevice();
  const std::string telephone = GetTelefoneDocumentizeDevice();
  std::lock_guard lock(m_soundLock);
  // The named device is tested first, so it gets the mode even if it is the radio or telephone
  // device. Otherwise those two are left alone, and every other thread becomes a source while the
  // mode is not 0. With mode 2 for A, thread A gets SetRtMode(2) and an ordinary thread B gets
  // SetRtModeSource(true); mode 0 turns B off again.
  for (const auto& [name, thread] : m_soundThreads) {
    const std::string threadDevice = thread->GetDeviceName();
    if (threadDevice == device)
      thread->SetRtMode(mode);
    else if (threadDevice != radio && threadDevice != telephone)
      thread->SetRtModeSource(mode != 0);
  }
  return 1;
}

int CUsbDeviceMonitor::MixRtModeSources(void* buffer, std::size_t bytes) {
  // A larger request is cut to kMaxRtBytes, and the part of the buffer beyond that is left
  // untouched. The result is 1 in either case.
  if (bytes > kMaxRtBytes) {
    CTRACE(2, "MixRtModeSources: {} bytes asked, {} mixed", bytes, kMaxRtBytes);
    bytes = kMaxRtBytes;
  }
  // Kept by the calling sound thread and only grown: a received block costs no allocation.
  thread_local std::vector<std::int16_t> scratch;
  // Rounds up to whole samples, so an odd size still fits: 321 bytes need 161 samples.
  scratch.assign((bytes + 1) / 2, 0);
  std::lock_guard lock(m_soundLock);
  // Adds the sources one after another through the same scratch block; with no source the buffer
  // stays as the caller passed it. The lock is held throughout, so the map cannot change during
  // the mix.
  for (const auto& [name, thread] : m_soundThreads) {
    if (!thread->IsRtModeSource()) continue;
    thread->ReadRtModeBlock(scratch.data(), bytes);
    audio::MixPcmSamples(static_cast<std::int16_t*>(buffer), scratch.data(), static_cast<int>(bytes));
  }
  return 1;
}

}  // namespace usb
