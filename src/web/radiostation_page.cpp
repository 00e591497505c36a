// web/radiostation_page.cpp - Radio station control page.
#include "web/radiostation_page.h"

#include "foundation/channel_address.h"
#include "foundation/message_codes.h"
#include "foundation/queue.h"
#include "foundation/radiostation_accessors.h"
#include "foundation/radiostation_cfg.h"
#include "foundation/station_list.h"
#include "platform/config_store.h"
#include "web/config_page.h"
#include "web/control_fields.h"
#include "web/level_fields.h"
#include "web/own_fields.h"

#include <algorithm>
#include <memory>

namespace web {

namespace {

// Builds the control page of the radio stations, one block of fields per allowed station, filled
// from its current settings. BuildRadiostationsControlPage fetches the station ids and device
// lists once, has stationBlock assemble each block, and posts a message to the link queue after
// adding it. stationBlock in turn calls speechDevices for the nested receive and transmit rows.
// The device lists travel by reference through these helpers and can grow on the way, so the order
// of stations and fields affects what later selections offer.
constexpr const char* kStatusLabel = "Статус радиостанции (1 - основная, 2 - резервная) ";
constexpr double kSelfListeningInitialFactor = 0.177828;  // -15 dB

// Strips blanks and tabs at both ends; a text of nothing else gives an empty string, tested first
// because the subtraction below needs a valid position.
std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

/// The index of `device` in `list`, appending it first when the list lacks it, so that a device that is
/// not attached can still be shown; the list is shared by the later stations of the same build.
int selectIndex(std::vector<std::string>& list, const std::string& device) {
  auto it = std::find(list.begin(), list.end(), device);
  if (it == list.end()) {
    // Appending at the end keeps the indices already handed to earlier selections valid.
    list.push_back(device);
    return static_cast<int>(list.size()) - 1;
  }
  return static_cast<int>(it - list.begin());
}

std::unique_ptr<Field> deviceSelect(const char* name, const char* title, std::vector<std::string>& list,
                                    const std::string& device) {
  // The index must be taken before the field is made, because selectIndex may extend the list. The
  // field's constructor takes the list by value, so it holds the list as it is now, and devices
  // appended later do not show up in it.
  const int index = selectIndex(list, device);
  return std::make_unique<CHTTPMySelectField>(name, title, list, index);
}

/// The receive or transmit devices of the station, one selection per mode, after an empty heading.
/// The row is bound to the station's section, where the station's device record is kept.
std::unique_ptr<CompositeField> deviceRow(const std::string& section, const char* heading) {
  auto row = std::make_unique<CompositeField>(section, "");
  row->BindSection(section);
  row->Append(std::make_unique<CompositeField>("", heading));
  return row;
}

// Receive selections draw on the play list and transmit selections on the full one. Both rows are
// bound to the station's section, so the short names below are enough to tell the settings of one
// station apart.
std::unique_ptr<Field> speechDevices(const std::string& station, const std::string& section,
                                     std::vector<std::string>& play, std::vector<std::string>& all) {
  auto devices = std::make_unique<CompositeField>(section, "Разговорные приборы");

  auto receive = deviceRow(section, "Прослушивание");
  const struct {
    const char* name;
    const char* title;
  } receiveModes[] = {{"Headset1", "Гарнитура №1"}, {"Headset2", "Гарнитура №2"}, {"Speaker", "Громкоговоритель"}};
  // The position in the table is the mode number passed to GetReciveDevice, so "Speaker" reads
  // mode 2. Reordering the rows would show one mode's device under another's name, and the bound
  // must match the table's length.
  for (int mode = 0; mode < 3; ++mode) {
    foundation::CRadiostationCfg cfg(station);
    receive->Append(deviceSelect(receiveModes[mode].name, receiveModes[mode].title, play, cfg.GetReciveDevice(mode)));
  }
  devices->Append(std::move(receive));

  auto transmit = deviceRow(section, "Передача");
  const struct {
    const char* name;
    const char* title;
  } transmitModes[] = {{"MicHeadset1", "Гарнитура №1"},
                       {"MicHeadset2", "Гарнитура №2"},
                       {"MicDesk", "Настольный микрофон"},
                       {"MicHand1", "Ручной микрофон №1"},
                       {"MicHand2", "Ручной микрофон №2"}};
  // The same pairing holds here with five modes: "MicDesk" reads transmit mode 2 and "MicHand2"
  // mode 4.
  for (int mode = 0; mode < 5; ++mode) {
    foundation::CRadiostationCfg cfg(station);
    transmit->Append(
        deviceSelect(transmitModes[mode].name, transmitModes[mode].title, all, cfg.GetTransmitDevice(mode)));
  }
  devices->Append(std::move(transmit));
  return devices;
}

// Creates the block under the station's section and appends its fields in the order they appear on
// the page. The caller receives ownership and adds the block to the page.
std::unique_ptr<Field> stationBlock(const std::string& station, const std::string& section,
                                    std::vector<std::string>& play, std::vector<std::string>& all) {
  const std::string description = foundation::Radiostation_GetDescription(station);
  auto block = std::make_unique<CHTTPCompositeControlField>(section, description + "(" + station + ")");

  // Only a local address names a device here; a remote one still shows its channel.
  int channel = 0;
  std::string device;
  foundation::ParseLocalChannelAddress(foundation::Radiostation_GetControl(station), channel, device);
  // The box is as wide as the device name it shows.
  block->Append(std::make_unique<CHTTPControlStringField>("Control", "Устройство управления",
                                                          static_cast<int>(device.size()), device));
  block->Append(std::make_unique<CHTTPControlIntegerField>(station, "Channel", "Канал управления", 0, 8, channel));

  // Input offers the full list and Output the play list. Each call may add the station's
  // configured device to its list, so a device that is not attached stays selected.
  block->Append(deviceSelect("Input", "Прием", all, foundation::Radiostation_GetInputDevice(station)));
  block->Append(deviceSelect("Output", "Передача", play, foundation::Radiostation_GetOutputDevice(station)));

  const int status = foundation::Radiostation_GetStatus(station);
  // The words for the status are passed in the place of the unit and are chosen when the page is
  // built. Any status other than 1 is worded as the reserve.
  block->Append(std::make_unique<CHTTPMyIntegerField>(station, kStatusLabel, "Status", "Статус", 1, 2, status,
                                                      status == 1 ? "Основная" : "Резервная"));
  const std::string pair = foundation::Radiostation_GetPair(station);
  // The description of the paired station goes in as the field's help text, beside the stored id.
  block->Append(std::make_unique<CHTTPMyStringField>("Pair", "Сопряженная р/с", 4, pair,
                                                     foundation::Radiostation_GetDescription(pair)));

  // The initial value is a factor while the limits are decibels: 1.0 shows as 0.00, which is the
  // lower limit.
  block->Append(std::make_unique<CHTTPMyDoubleDBField>(
      station, "", "TransmitVolume", "Коэффициент усиления передатчика (0дБ - 8дБ)", 0.0, 8.0, 1.0, "дБ"));
  // Here the initial factor 0.177828 shows as -15.00, exactly the upper limit, and so passes the
  // check when it is posted unchanged.
  block->Append(std::make_unique<CHTTPMyDoubleDBField>(
      station, "", "SelfListeningVolume", "Коэффициент ослабления самопрослушивания (-38дБ - 15дБ)", -38.0, -15.0,
      kSelfListeningInitialFactor, "дБ"));
  block->Append(std::make_unique<CHTTPMyBooleanField>(station, "", "SelfListeningEnable",
                                                      "Включение самопрослушивания",
                                                      foundation::Radiostation_GetSelfListeningEnable(station)));
  block->Append(std::make_unique<CHTTPMyBooleanField>(
      station, "", "InhibitDisablingRadioReceiver",
      "Включение режима запрета отключения последней импользуемой р/с",
      foundation::Radiostation_GetInhibitRadioReceiverDisable(station)));

  block->Append(speechDevices(station, section, play, all));
  return block;
}

}  // namespace

// Fills the page and notifies the link queue once per station while building. The result is true
// in every case, also when no station is allowed and the page gets no block.
bool BuildRadiostationsControlPage(platform::Config& stationsConfig, CMyConfigPage& page,
                                   const SoundDeviceLister& soundDevices, foundation::Queue& linkQueue) {
  const std::vector<std::string> stations = foundation::Radiostation_GetAllowed();
  // The lister is a callable that may be empty; calling an empty std::function would throw, so the
  // list then starts out with no devices.
  std::vector<std::string> play = soundDevices ? soundDevices(1) : std::vector<std::string>{};
  std::vector<std::string> all = soundDevices ? soundDevices(0) : std::vector<std::string>{};
  // The empty entry lets a selection stand for no device. It is added before the loop, so a
  // station without a device finds it in selectIndex instead of appending another.
  play.emplace_back();
  all.emplace_back();

  for (const std::string& id : stations) {
    const std::string station = trimmed(id);
    // The trimmed id is used from here on, since stray blanks would become part of the section
    // name. With a section "S" and a station "12" the block is stored under "S\12".
    const std::string section = stationsConfig.section() + "\\" + station;
    page.Add(stationBlock(station, section, play, all));
    // The length counts the terminating zero, so a station "12" is posted as 3 bytes. The pointer
    // belongs to a string that lives only for this pass of the loop.
    linkQueue.Post(foundation::RADIOSTATION_CONFIG_APPLY, static_cast<std::uint32_t>(station.size() + 1),
                   station.c_str());
  }
  return true;
}

}  // namespace web
