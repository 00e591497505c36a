// foundation/globals.h - Objects that exist once per process: the configuration lock, the web service's
// lock, the audio block sizes, the process flags and two tables of display texts.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string_view>

namespace platform {
class ConfigStore;
}

namespace foundation {

/// The configuration lock. Accessors hold it for one call and call each other while holding it, so it
/// is re-entrant. Lock order where locks nest: station-state table, then this, then the endpoint's lock.
extern std::recursive_mutex ConfigMutex;
/// Guards the main window's list of operator talk devices (filled by the web service, copied by the window).
extern std::recursive_mutex WebServiceMutex;

/// The audio block: 8000 samples/s, 16-bit signed mono. The byte sizes are derived and recomputed
/// whenever a count changes; the user-interface thread writes, audio threads read at allocation time.
extern std::atomic<std::int32_t> g_PcmPacketLen;          // samples per block, default 64
extern std::atomic<std::int32_t> g_PcmPacketBufferCount;  // blocks per buffer, default 6
extern std::atomic<std::int32_t> g_PcmPacketBytes;        // g_PcmPacketLen * 2 (128)
extern std::atomic<std::int32_t> g_PcmBufferBytes;        // g_PcmPacketBytes * g_PcmPacketBufferCount (768)

inline constexpr std::int32_t kDefaultPcmPacketLen = 64;
inline constexpr std::int32_t kDefaultPcmPacketBufferCount = 6;
/// Largest accepted values; beyond them a block or buffer no longer fits the audio paths' 32-bit sizes.
inline constexpr std::int32_t kMaxPcmPacketLen = 8000;
inline constexpr std::int32_t kMaxPcmPacketBufferCount = 1000;

/// Sets the samples per block and recomputes g_PcmPacketBytes and g_PcmBufferBytes. A value outside
/// 1..kMaxPcmPacketLen is refused with a trace line and leaves the sizes unchanged.
bool SetPcmPacketLen(std::int32_t samples);
/// Sets the blocks per buffer and recomputes g_PcmBufferBytes; 1..kMaxPcmPacketBufferCount.
bool SetPcmPacketBufferCount(std::int32_t count);
/// Reads "PcmPacketLen" (default 64) and then "PcmPacketBufferCount" (default `bufferCountDefault`) of
/// section "EndPointParameters", recomputing the byte sizes after each. The main window passes the
/// initial 6; the endpoint's web form passes the current g_PcmPacketBufferCount.
void LoadPcmPacketSizes(platform::ConfigStore& store, std::int32_t bufferCountDefault = kDefaultPcmPacketBufferCount);

/// Process flags (0 = off), read without a lock by the engine and other threads.
extern std::atomic<int> g_StartupComplete;        // set at the end of the web set-up
extern std::atomic<int> g_UsbDevicesReady;        // every attached USB device has its thread
extern std::atomic<int> g_UsbDevicesMissing;      // attached devices differ from the expected list
extern std::atomic<int> g_UsbScanInProgress;      // 1 while the device monitor opens devices
extern std::atomic<int> g_SetupMode;              // command-line piece "reg" or "hide"
extern std::atomic<int> g_HiddenMode;             // command-line piece "hide"
extern std::atomic<int> g_ButtonControlEnable;    // on until the web set-up reads "ButtonControlEnable"
extern std::atomic<int> g_bTerminalTestMode;      // "Terminal Test Mode" of "Parameters"
extern std::atomic<int> g_bGgsImitation;          // "GGSImitation Enable", test mode only
extern std::atomic<int> g_bBsrImitation;          // "BSRImitation Enable", test mode only
extern std::atomic<int> g_VolumeOnControlConfigKey;
extern std::atomic<int> g_bSendUrgentSignalOnExternalLine;
extern std::atomic<int> g_bRadioControlMode1;     // starts set
extern std::atomic<int> g_bRadioControlMode2;     // starts set

/// Column titles of the page editor's list of pages, in column order.
inline constexpr std::array<std::string_view, 6> g_PageListCaptions = {
    "Индекс", "Идф", "Название", "Кнопок", "Столбцов", "Строк"};

/// Display names of the sound signals, in the order of the signal kinds 1 to 11.
inline constexpr std::array<std::string_view, 11> g_SoundSignalNames = {
    "КПВ",
    "Занятость терминала",
    "Подтверждение нажатия",
    "Ошибочное действие",
    "Тангента заблокирована",
    "Вызов",
    "Перегрузка направления",
    "Необслуживание",
    "Экстренный вызов",
    "Удержание",
    "Зуммер"};

}  // namespace foundation
