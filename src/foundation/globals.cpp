/*
 * Defines the process-wide locks, flags and audio block sizes, and the two setters that keep the
 * sizes consistent. Each setter checks its range before storing anything, then recomputes the byte
 * sizes that depend on it, so a count should be changed through its setter and not by a direct
 * store.
 */
#include "foundation/globals.h"

#include "platform/trace.h"

namespace foundation {

std::recursive_mutex ConfigMutex;
std::recursive_mutex WebServiceMutex;

std::atomic<std::int32_t> g_PcmPacketLen{kDefaultPcmPacketLen};
std::atomic<std::int32_t> g_PcmPacketBufferCount{kDefaultPcmPacketBufferCount};
std::atomic<std::int32_t> g_PcmPacketBytes{kDefaultPcmPacketLen * 2};
std::atomic<std::int32_t> g_PcmBufferBytes{kDefaultPcmPacketLen * 2 * kDefaultPcmPacketBufferCount};

std::atomic<int> g_StartupComplete{0};
std::atomic<int> g_UsbDevicesReady{0};
std::atomic<int> g_UsbDevicesMissing{0};
std::atomic<int> g_UsbScanInProgress{0};
std::atomic<int> g_SetupMode{0};
std::atomic<int> g_HiddenMode{0};
std::atomic<int> g_ButtonControlEnable{1};
std::atomic<int> g_bTerminalTestMode{0};
std::atomic<int> g_bGgsImitation{0};
std::atomic<int> g_bBsrImitation{0};
std::atomic<int> g_VolumeOnControlConfigKey{0};
std::atomic<int> g_bSendUrgentSignalOnExternalLine{0};
std::atomic<int> g_bRadioControlMode1{1};
std::atomic<int> g_bRadioControlMode2{1};

bool SetPcmPacketLen(std::int32_t samples) {
  if (samples < 1 || samples > kMaxPcmPacketLen) {
    CTRACE(2, "PcmPacketLen {} out of range 1..{}, keeping {}", samples, kMaxPcmPacketLen, g_PcmPacketLen.load());
    return false;
  }
  g_PcmPacketLen = samples;
  g_PcmPacketBytes = samples * 2;
  // Uses the byte size stored just above, so the order matters: 200 samples give 400 bytes, and
  // with 6 blocks a buffer of 2400.
  g_PcmBufferBytes = g_PcmPacketBytes * g_PcmPacketBufferCount;
  return true;
}

bool SetPcmPacketBufferCount(std::int32_t count) {
  if (count < 1 || count > kMaxPcmPacketBufferCount) {
    CTRACE(2, "PcmPacketBufferCount {} out of range 1..{}, keeping {}", count, kMaxPcmPacketBufferCount,
           g_PcmPacketBufferCount.load());
    return false;
  }
  g_PcmPacketBufferCount = count;
  // At both upper limits this is 16000 * 1000 = 16,000,000, well within 32 bits.
  g_PcmBufferBytes = g_PcmPacketBytes * count;
  return true;
}

}  // namespace foundation
