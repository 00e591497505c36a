// web/device_pages.cpp - Speech-device and line-interface pages.
#include "web/device_pages.h"

#include "foundation/config_text.h"
#include "platform/config_store.h"
#include "web/config_page.h"
#include "web/level_fields.h"

#include <algorithm>
#include <memory>

namespace web {

namespace {

// Builds two configuration pages from the device lists a monitor reports. A listed name that
// qualifies becomes a DeviceBlock, which reads the stored settings, wraps them in fields bound to
// that device's keys and gives the finished composite to the page. The same stored values go to
// the monitor during the build, so the page and the devices start from one reading of the
// configuration. The speech page works through three lists in turn, and the later passes depend on
// what the earlier ones handled.
constexpr double kLowDb = -20.0;
constexpr double kHighDb = 20.0;
constexpr double kUnity = 1.0;
// Levels are stored as linear factors, 10^(dB/20): 1.0 is 0 dB and 10^(-12/20) is 0.251189, which
// is also the top of the range the self-listening field offers.
constexpr double kDefaultSelfListening = 0.251189;  // -12 dB
constexpr int kControlSize = 40;
constexpr const char* kDecibels = "дБ";

std::vector<std::string> sorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return names;
}

bool contains(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// The match is case-sensitive, so callers pass lower-case words and names that went through
// deviceName.
bool mentions(const std::string& device, const char* word) { return device.find(word) != std::string::npos; }

/// The fields of one device, stored under "<device> <suffix>" of the page's section. The key is bound
/// explicitly, so that a device name holding a backslash cannot lead its values into another section.
class DeviceBlock {
public:
  // Keeps a reference to config, which must outlive the block.
  DeviceBlock(const platform::Config& config, std::string device)
      : m_config(config), m_device(device), m_block(std::make_unique<CHTTPCompositeVolumeField>(device, device)) {}

  const std::string& device() const { return m_device; }

  double stored(const char* suffix, double byDefault) const { return m_config.getReal(key(suffix), byDefault); }

  /// Adds a gain field showing the stored factor (default 1) and returns that factor.
  double gain(const char* suffix, const char* title) {
    const double factor = stored(suffix, kUnity);
    level(suffix, title, kLowDb, kHighDb, factor);
    return factor;
  }
  // The bounds are in decibels while the value is a factor: -20 to 20 dB spans 0.1 to 10.
  void level(const char* suffix, const char* title, double low, double high, double factor) {
    add(suffix, std::make_unique<CHTTPDoubleDBField>(suffix, title, low, high, factor, kDecibels));
  }
  void control() {
    add(":ptt", std::make_unique<TextField>(":ptt", "Управление", kControlSize, m_config.getString(key(":ptt"))));
  }
  /// Adds a check box showing the stored value and returns it.
  bool check(const char* suffix, const char* title) {
    const bool value = m_config.getBoolean(key(suffix), false);
    add(suffix, std::make_unique<BooleanField>(suffix, title, value));
    return value;
  }

  // Hands the composite over and leaves m_block null, so it has to be the last call that touches
  // the fields.
  std::unique_ptr<Field> take() { return std::move(m_block); }

private:
  std::string key(const char* suffix) const { return m_device + " " + suffix; }
  void add(const char* suffix, std::unique_ptr<Field> field) {
    // Bound before the move, because field is null afterwards. The bound key overrides the one
    // derived from the full name, so the name the composite gives the field does not decide where
    // it is stored. For device "usb headset" and suffix ":input" the key is "usb headset :input".
    field->BindConfigKey(m_config.section(), key(suffix));
    m_block->Append(std::move(field));
  }

  const platform::Config& m_config;
  std::string m_device;
  std::unique_ptr<CHTTPCompositeVolumeField> m_block;
};

std::string deviceName(const std::string& listed) {
  return foundation::config_text::ToLowerAscii(foundation::config_text::Trim(listed));
}

void addHeadset(DeviceBlock& block, DevicePageMonitor& monitor) {
  const std::string& d = block.device();
  monitor.SetInputGain(d, block.gain(":input", "Усиление по входу (-20 дБ - 20 дБ)"));
  monitor.SetOutputGain(d, block.gain(":output", "Усиление по выходу (-20 дБ - 20 дБ)"));
  block.control();
  const bool enable = block.check(":selflisteningenable", "Включить самопрослушивание");
  const double level = block.stored(":selflistening", kDefaultSelfListening);
  monitor.SetSelfListening(d, enable, level);
  // The level goes to the monitor even when self-listening is off, but its field exists only when
  // it is on; a post while it is off has no level field to change the stored value.
  if (enable) block.level(":selflistening", "Уровень самопрослушивания (-40 дБ - -12 дБ)", -40.0, -12.0, level);
}

}  // namespace

bool BuildSpeechDevicesPage(platform::Config& config, CMyConfigPage& page, DevicePageMonitor& monitor) {
  const std::vector<std::string> play = sorted(monitor.GetSoundDeviceList(1));
  const std::vector<std::string> all = sorted(monitor.GetSoundDeviceList(0));
  std::vector<std::string> ptt = sorted(monitor.GetPttDeviceNames());

  // A device shown with its control field here gets no second block among the push-to-talk devices.
  for (const std::string& listed : play) {
    DeviceBlock block(config, deviceName(listed));
    if (mentions(block.device(), "headset") || mentions(block.device(), "handset")) {
      addHeadset(block, monitor);
      std::erase(ptt, block.device());
    } else if (mentions(block.device(), "speaker")) {
      monitor.SetOutputGain(block.device(), block.gain(":output", "Усиление по выходу (-20дБ - 20 дБ)"));
    } else {
      // Other playback devices get no block here, nor in the next loop, which skips every name in
      // play.
      continue;
    }
    page.Add(block.take());
  }

  for (const std::string& listed : all) {
    // Compared as listed, before trimming and lower-casing, since both lists hold the monitor's
    // raw names.
    if (contains(play, listed)) continue;
    DeviceBlock block(config, deviceName(listed));
    monitor.SetInputGain(block.device(), block.gain(":input", "Усиление по входу (-20 дБ - 20 дБ)"));
    block.control();
    std::erase(ptt, block.device());
    page.Add(block.take());
  }

  for (const std::string& listed : ptt) {
    DeviceBlock block(config, deviceName(listed));
    block.control();
    page.Add(block.take());
  }
  return true;
}

bool BuildChannelParametersPage(platform::Config& config, CMyConfigPage& page, DevicePageMonitor& monitor) {
  const std::vector<std::string> play = sorted(monitor.GetSoundDeviceList(1));
  const std::vector<std::string> all = sorted(monitor.GetSoundDeviceList(0));
  for (const std::string& listed : play) {
    if (!contains(all, listed)) continue;
    DeviceBlock block(config, deviceName(listed));
    // Checked before the gain calls, since those add fields and the setters reach the device.
    if (!mentions(block.device(), "line interface")) continue;
    monitor.SetInputGain(block.device(), block.gain(":input", "Усиление по входу (-20дБ - 20 дБ)"));
    monitor.SetOutputGain(block.device(), block.gain(":output", "Усиление по выходу (-20 дБ - 20 дБ)"));
    monitor.SetLoopback(block.device(), block.check(":loopback", "Цифровой шлейф"), 0);
    page.Add(block.take());
  }
  return true;
}

}  // namespace web
