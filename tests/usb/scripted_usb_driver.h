// A driver with one device whose input the test hands over block by block: each block is read whole by one
// read, so a test decides exactly what one read of the device returns. Everything written is kept.
#pragma once

#include "usb/fd_handle.h"
#include "usb/usb_driver.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace usbtest {

// Plays a device from memory. The test queues blocks with Send and ends the device with Unplug; a
// port opened through the driver takes the blocks out, and what it writes collects in a buffer the
// test can read. An eventfd tells the reader when to look: Send and Unplug raise it, and taking
// the last block from a device still plugged in lowers it. One mutex per device guards the blocks,
// the written bytes and the gone flag. Ports share ownership of the device, so it outlives its
// removal from the driver.
class ScriptedDevice {
public:
  explicit ScriptedDevice(usb::UsbDeviceInfo info) : m_info(std::move(info)), m_event(::eventfd(0, EFD_NONBLOCK)) {}

  const usb::UsbDeviceInfo& info() const { return m_info; }
  void Send(const void* bytes, std::size_t count) {
    std::lock_guard lock(m_mutex);
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    m_blocks.emplace_back(p, p + count);
    signalLocked();
  }
  void Send(const std::string& text) { Send(text.data(), text.size()); }
  void Unplug() {
    std::lock_guard lock(m_mutex);
    m_gone = true;
    signalLocked();
  }
  bool gone() const {
    std::lock_guard lock(m_mutex);
    return m_gone;
  }
  std::size_t pendingBlocks() const {
    std::lock_guard lock(m_mutex);
    return m_blocks.size();
  }
  std::vector<std::uint8_t> written() const {
    std::lock_guard lock(m_mutex);
    return m_written;
  }
  void clearWritten() {
    std::lock_guard lock(m_mutex);
    m_written.clear();
  }
  /// Waits until at least `bytes` were written in all; false on time-out.
  bool waitForWritten(std::size_t bytes, std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_mutex);
    return m_writtenChanged.wait_for(lock, timeout, [&] { return m_written.size() >= bytes; });
  }

  // The port's side.
  std::size_t frontSize() const {
    std::lock_guard lock(m_mutex);
    // Only the front block counts: with blocks of 4 and 6 bytes waiting this gives 4, so a reader
    // that asks for that many gets exactly one block.
    return m_blocks.empty() ? 0 : m_blocks.front().size();
  }
  usb::UsbStatus take(void* dst, std::size_t count, std::size_t& got) {
    std::lock_guard lock(m_mutex);
    got = 0;
    // Blocks queued before the unplug are still handed out; ENODEV comes once they are used up.
    if (m_blocks.empty()) return m_gone ? ENODEV : usb::kUsbOk;
    auto& block = m_blocks.front();
    // A read does not cross into the next block. From a 5-byte block a read of 3 takes 3 bytes and
    // leaves 2 at the front for the next read.
    got = std::min(count, block.size());
    std::memcpy(dst, block.data(), got);
    block.erase(block.begin(), block.begin() + static_cast<long>(got));
    if (block.empty()) m_blocks.pop_front();
    // One read of the eventfd resets its counter to zero however many Sends raised it, so it has
    // to wait until the queue is empty. After an unplug the counter is left up, which keeps the
    // descriptor readable and lets a waiting reader meet ENODEV.
    if (m_blocks.empty() && !m_gone) {
      std::uint64_t value;
      if (::read(m_event.get(), &value, sizeof value) < 0) value = 0;
    }
    return usb::kUsbOk;
  }
  void write(const void* src, std::size_t count) {
    std::lock_guard lock(m_mutex);
    const auto* p = static_cast<const std::uint8_t*>(src);
    m_written.insert(m_written.end(), p, p + count);
    m_writtenChanged.notify_all();
  }
  int eventFd() const { return m_event.get(); }

private:
  // The caller holds m_mutex, which keeps the counter in step with the queue.
  void signalLocked() {
    const std::uint64_t one = 1;
    // The result can be ignored when the counter is full, because the descriptor is readable then
    // anyway.
    if (::write(m_event.get(), &one, sizeof one) < 0) return;
  }

  const usb::UsbDeviceInfo m_info;
  usb::FdHandle m_event;
  mutable std::mutex m_mutex;
  std::condition_variable m_writtenChanged;
  std::deque<std::vector<std::uint8_t>> m_blocks;
  std::vector<std::uint8_t> m_written;
  bool m_gone = false;
};

class ScriptedPort final : public usb::UsbPort {
public:
  explicit ScriptedPort(std::shared_ptr<ScriptedDevice> device) : m_device(std::move(device)) {}
  usb::UsbStatus GetDeviceInfo(usb::UsbDeviceInfo& info) override {
    info = m_device->info();
    return usb::kUsbOk;
  }
  usb::UsbStatus Read(void* dst, std::size_t count, std::size_t& got) override { return m_device->take(dst, count, got); }
  usb::UsbStatus Write(const void* src, std::size_t count, std::size_t& written) override {
    // Writes fail as soon as the device is gone, even while queued blocks can still be read.
    if (m_device->gone()) return ENODEV;
    m_device->write(src, count);
    written = count;
    return usb::kUsbOk;
  }
  usb::UsbStatus GetStatus(std::size_t& rx, std::size_t& tx) override {
    tx = 0;
    rx = m_device->frontSize();
    return rx == 0 && m_device->gone() ? ENODEV : usb::kUsbOk;
  }
  // Queued blocks stay in place, so a purge by the code under test does not eat scripted input.
  usb::UsbStatus Purge(unsigned) override { return usb::kUsbOk; }
  usb::UsbStatus SetTimeouts(std::chrono::milliseconds, std::chrono::milliseconds) override { return usb::kUsbOk; }
  usb::UsbStatus SetUsbParameters(std::size_t, std::size_t) override { return usb::kUsbOk; }
  usb::UsbStatus StopInTask() override { return usb::kUsbOk; }
  usb::UsbStatus RestartInTask() override { return usb::kUsbOk; }
  usb::UsbStatus SetEventNotification(unsigned) override { return usb::kUsbOk; }
  int GetEventFd() const override { return m_device->eventFd(); }

private:
  std::shared_ptr<ScriptedDevice> m_device;
};

class ScriptedUsbDriver final : public usb::UsbDriver {
public:
  void Add(std::shared_ptr<ScriptedDevice> device) {
    std::lock_guard lock(m_mutex);
    m_devices.push_back(std::move(device));
  }
  void Remove(const std::shared_ptr<ScriptedDevice>& device) {
    std::lock_guard lock(m_mutex);
    // Compares pointers and only takes the device off the list; ports already open go on working
    // until Unplug.
    std::erase(m_devices, device);
  }
  usb::UsbStatus ListDevices(std::vector<usb::UsbDeviceInfo>& devices) override {
    std::lock_guard lock(m_mutex);
    devices.clear();
    for (const auto& d : m_devices) devices.push_back(d->info());
    return usb::kUsbOk;
  }
  usb::UsbStatus OpenByIndex(int index, std::unique_ptr<usb::UsbPort>& port) override {
    std::lock_guard lock(m_mutex);
    // The index is a position in the list ListDevices gives, so it shifts when an earlier device
    // is removed. The sign is tested before the cast, which would turn -1 into a huge number.
    if (index < 0 || static_cast<std::size_t>(index) >= m_devices.size()) return ENODEV;
    port = std::make_unique<ScriptedPort>(m_devices[static_cast<std::size_t>(index)]);
    return usb::kUsbOk;
  }
  usb::UsbStatus OpenByDescription(std::string_view description, std::unique_ptr<usb::UsbPort>& port) override {
    std::lock_guard lock(m_mutex);
    // The match is exact, case included, and the first of several equal descriptions wins; without
    // a match port is left as it was.
    for (const auto& d : m_devices)
      if (d->info().description == description) {
        port = std::make_unique<ScriptedPort>(d);
        return usb::kUsbOk;
      }
    return ENODEV;
  }

private:
  std::mutex m_mutex;
  std::vector<std::shared_ptr<ScriptedDevice>> m_devices;
};

}  // namespace usbtest
