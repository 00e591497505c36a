// web/control_fields.cpp - Station and external-line control fields.
#include "web/control_fields.h"

#include "foundation/channel_address.h"
#include "foundation/external_lines.h"
#include "foundation/radiostation_accessors.h"
#include "web/own_fields.h"

#include <fmt/format.h>

#include <array>

namespace web {

namespace {

// The position is the shown channel less one: shown 1 to 5 are stored as 11 to 15, and shown 6 to
// 8 as 25 to 27.
constexpr std::array<int, 8> kStoredChannels = {11, 12, 13, 14, 15, 25, 26, 27};

/// The local device named by a channel address; empty when the address names none here.
std::string localDevice(const std::string& address) {
  int channel = 0;
  std::string device;
  if (address.empty() || !foundation::ParseLocalChannelAddress(address, channel, device)) return {};
  return device;
}

}  // namespace

// Shown 6 gives 25; a number outside 1 to 8 gives 0, which is no entry of the table.
int ShownToStoredChannel(long long shown) {
  return shown >= 1 && shown <= 8 ? kStoredChannels[static_cast<std::size_t>(shown - 1)] : 0;
}

// The reverse search: 14 gives 4, while 20, or the 0 of an unknown channel, gives 0.
int StoredToShownChannel(long long stored) {
  for (std::size_t i = 0; i < kStoredChannels.size(); ++i)
    if (kStoredChannels[i] == stored) return static_cast<int>(i) + 1;
  return 0;
}

CHTTPCompositeControlField::CHTTPCompositeControlField(std::string name, std::string title, std::string help)
    : CompositeField(std::move(name), std::move(title), std::move(help)) {}

void CHTTPCompositeControlField::GetHTMLTag(HtmlWriter& html, const FieldValues& values) const {
  GetHTMLTagAsRows(html, values);
}

// --- station control ---

CHTTPControlStringField::CHTTPControlStringField(std::string name, std::string title, int size, std::string initial,
                                                 std::string help)
    : TextField(std::move(name), std::move(title), size, std::move(initial), std::move(help), KeyRule::Terminal) {}

// With result 2 the stored text is a channel address, and only its local device is shown; an
// address that names none here shows as empty.
std::string CHTTPControlStringField::LoadValue(const FieldContext& context) const {
  if (ConfigKey().result != 2) return TextField::LoadValue(context);
  return localDevice(ReadString(context).value_or(""));
}

void CHTTPControlStringField::StoreValue(const std::string& text, const FieldContext& context) const {
  // The form shows an empty input for an address without a local device. Posting that input back
  // unchanged must not overwrite the address, so an empty text is stored only when a device was
  // shown.
  if (ConfigKey().result == 2 && text.empty() && LoadValue(context).empty()) return;
  TextField::StoreValue(text, context);
}

CHTTPControlIntegerField::CHTTPControlIntegerField(std::string station, std::string name, std::string title, int low,
                                                   int high, int initial, std::string units, std::string help)
    : IntegerField(std::move(name), std::move(title), low, high, initial, std::move(units), std::move(help),
                   KeyRule::Terminal),
      m_StationId(std::move(station)) {}

std::string CHTTPControlIntegerField::LoadValue(const FieldContext& context) const {
  if (ConfigKey().result == 2) {
    // The address the terminal works with decides what is shown; "Channel" only when it names none.
    int channel = 0;
    std::string device;
    const std::string address = foundation::Radiostation_GetControl(m_StationId);
    // The channel stands before the star, so an address without one is bare device text and the
    // stored integer is shown instead.
    if (!address.empty() && address.find('*') != std::string::npos) {
      foundation::ParseLocalChannelAddress(address, channel, device);
      return std::to_string(StoredToShownChannel(channel));
    }
  }
  // Both paths go through the table, so a stored 26 is shown as 7 and a number not in the table as
  // 0.
  return std::to_string(StoredToShownChannel(StoredInteger(context)));
}

// Takes the shown number, turns it into the stored channel and, with result 2, rewrites the
// station's address around it. The device part is read back from the current address, so a device
// field of the same station has to be stored before this one.
void CHTTPControlIntegerField::StoreValue(const std::string& text, const FieldContext& context) const {
  const auto shown = ParseInteger(text);
  if (!shown) return;
  const int value = ShownToStoredChannel(*shown);
  if (ConfigKey().result == 2) {
    const std::string address = foundation::Radiostation_GetControl(m_StationId);
    int channel = 0;
    std::string device;
    if (!address.empty()) foundation::ParseLocalChannelAddress(address, channel, device);
    // No local device: the bare device text just stored, or the device and host of another terminal's
    // address after its channel.
    if (!address.empty() && device.empty()) {
      // Shown 3 is stored as 13: bare text "radio1" becomes "13*radio1". When the address has a
      // star, all that follows the first one is kept, so another terminal's device and host
      // survive a change of channel.
      const std::size_t star = address.find('*');
      device = star == std::string::npos ? address : address.substr(star + 1);
    }
    // The address is set only when the channel differs, so posting the form unchanged leaves it
    // alone.
    if (value != channel) foundation::Radiostation_SetControl(m_StationId, fmt::format("{}*{}", value, device));
  }
  // The integer is written in either case; LoadValue falls back on it when the address holds no
  // star.
  WriteInteger(context, value);
}

std::string CHTTPControlIntegerField::RangeMessage() const {
  return StationRangeMessage("Номер канала управления для р/с:", m_StationId, low(), high());
}

CHTTPControlSelectField::CHTTPControlSelectField(std::string name, std::string title, std::vector<std::string> values,
                                                 int initialIndex, std::string help)
    : SelectField(std::move(name), std::move(title), std::move(values), initialIndex, std::move(help),
                  KeyRule::Terminal) {}

// As in the string field, an address is reduced to its local device, so that the text can match
// one of the listed values.
std::string CHTTPControlSelectField::LoadValue(const FieldContext& context) const {
  if (ConfigKey().result != 2) return SelectField::LoadValue(context);
  return localDevice(ReadString(context).value_or(""));
}

// --- external line control ---

CHTTPLineControlStringField::CHTTPLineControlStringField(std::string name, std::string title, int size,
                                                         std::string initial, std::string help)
    : TextField(std::move(name), std::move(title), size, std::move(initial), std::move(help), KeyRule::Terminal) {}

// With result 2 the text is shown whole, without being reduced to a local device as a station's
// is; a missing value shows as empty.
std::string CHTTPLineControlStringField::LoadValue(const FieldContext& context) const {
  if (ConfigKey().result != 2) return TextField::LoadValue(context);
  return ReadString(context).value_or("");
}

CHTTPLineControlIntegerField::CHTTPLineControlIntegerField(std::string line, std::string name, std::string title,
                                                           int low, int high, int initial, std::string units,
                                                           std::string help)
    : IntegerField(std::move(name), std::move(title), low, high, initial, std::move(units), std::move(help),
                   KeyRule::Terminal),
      m_LineId(std::move(line)) {}

std::string CHTTPLineControlIntegerField::LoadValue(const FieldContext& context) const {
  if (ConfigKey().result != 2) return IntegerField::LoadValue(context);
  // The channel is asked of the line by its id and shown as it is: lines do not use the table of
  // station channels.
  return std::to_string(foundation::ExternalLine_GetChannel(m_LineId));
}

void CHTTPLineControlIntegerField::StoreValue(const std::string& text, const FieldContext& context) const {
  const auto value = ParseInteger(text);
  if (!value) return;
  // The line is touched only when its channel really changes; the field's own key below is written
  // each time the text is a number.
  if (ConfigKey().result == 2 && *value != foundation::ExternalLine_GetChannel(m_LineId))
    foundation::ExternalLine_SetChannel(m_LineId, static_cast<int>(*value));
  WriteInteger(context, *value);
}

// The result is put into the reply page as markup, so the line's description and id are escaped
// here; the bounds are plain numbers and need no escaping.
std::string CHTTPLineControlIntegerField::RangeMessage() const {
  return EscapeHtml("Номер канала управления:") + EscapeHtml(foundation::ExternalLines_GetDescription(m_LineId)) +
         "(" + EscapeHtml(m_LineId) + ") должен быть между " + std::to_string(low()) + " и " +
         std::to_string(high()) + ".<BR>";
}

// `name` serves as both name and title, so it is copied twice and not moved.
CHTTPLineControlRadioField::CHTTPLineControlRadioField(std::string line, std::string name,
                                                       std::vector<std::string> values,
                                                       std::vector<std::string> titles, int initialIndex,
                                                       std::string help)
    : RadioField(name, name, std::move(values), std::move(titles), initialIndex, std::move(help), KeyRule::Terminal),
      m_LineId(std::move(line)) {}

// With result 2 the line's current channel is returned in decimal, so `values` has to hold channel
// numbers in the same form for a button to match.
std::string CHTTPLineControlRadioField::LoadValue(const FieldContext& context) const {
  if (ConfigKey().result != 2) return RadioField::LoadValue(context);
  return std::to_string(foundation::ExternalLine_GetChannel(m_LineId));
}

}  // namespace web
