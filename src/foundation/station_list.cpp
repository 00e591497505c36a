/*
 * Answers questions about radio stations from the comma-separated lines stored under
 * "Radiostations". Each call reads and splits the line afresh, then picks a field by position or
 * unpacks the unit list in field 6. Lookups from a unit back to its stations have no index and
 * scan every key. Each accessor passes Guarded its default result, the work itself and a function
 * that builds the text describing a failure.
 */
#include "foundation/station_list.h"

#include "foundation/channel_address.h"
#include "foundation/host_address.h"
#include "foundation/config_text.h"
#include "foundation/radiostation_cfg.h"
#include "platform/config_store.h"

namespace foundation {

namespace {

using namespace config_text;

// The fields of a station's "Radiostations" value.
std::vector<std::string> stationFields(const std::string& station) {
  // Empty parts must be kept, because fields are known only by position: in "Tower,,3" the
  // priority is still field 2.
  return SplitKeepEmpty(platform::settingsStore().getString(kRadiostationsSection, station), ',');
}

// A line shorter than expected gives empty text instead of an access past the end, so callers need
// no length check.
std::string field(const std::vector<std::string>& fields, size_t position) {
  return position < fields.size() ? fields[position] : std::string();
}

struct UnitItem {
  std::string unit;
  std::uint8_t index;
};

// The unit items of a value; empty items and items with more than two ":" parts are skipped.
std::vector<UnitItem> unitItems(const std::vector<std::string>& fields) {
  std::vector<UnitItem> items;
  // "unitA:2&unitB" gives unitA with index 2 and unitB with index 0, while "unitA:1:2" is skipped.
  // A missing field 6 reads as empty text and yields no items.
  for (const auto& item : SplitKeepEmpty(field(fields, 6), '&')) {
    if (item.empty()) continue;
    const auto parts = SplitKeepEmpty(item, ':');
    if (parts.size() > 2) continue;
    const int index = parts.size() == 2 ? LeadingInt(parts[1]) : 0;
    // Keeps the low eight bits of the number: 257 becomes 1 and -1 becomes 255.
    items.push_back({parts[0], static_cast<std::uint8_t>(static_cast<unsigned>(index) & 0xFFu)});
  }
  return items;
}

std::string stationLine(const char* name, const std::string& station) {
  return std::string("Exception:") + name + "()\tStation:" + station;
}

void storeIndexes(std::vector<std::uint8_t>& indexes, const std::vector<std::uint8_t>& found) {
  if (found.empty()) return;
  // The vector grows but never shrinks. Two results stored in a vector of five leave entries 2 to
  // 4 as they were, so callers must take the count from the returned list, not from the size of
  // `indexes`.
  if (indexes.size() < found.size()) indexes.resize(found.size());
  std::copy(found.begin(), found.end(), indexes.begin());
}

}  // namespace

std::string Radiostation_GetDescription(const std::string& station) {
  return Guarded(
      std::string(), [&] { return field(stationFields(station), 0); },
      [&] { return stationLine("Radiostation_GetDescription", station); });
}

int Radiostation_IsFreqChange(const std::string& station) {
  return Guarded(
      0, [&] { return LeadingInt(field(stationFields(station), 1)); },
      [&] { return stationLine("Radiostation_IsFreqChange", station); });
}

int Radiostation_GetPriority(const std::string& station) {
  return Guarded(
      0, [&] { return LeadingInt(field(stationFields(station), 2)); },
      [&] { return stationLine("Radiostation_GetPriority", station); });
}

std::uint32_t Radiostation_GetIp(const std::string& station) {
  return Guarded(
      std::uint32_t{0},
      [&] {
        const auto fields = stationFields(station);
        std::uint32_t address = 0;
        // Falling back to this host's address is a normal result here; the 0 given to Guarded is
        // returned only on a failure, so the two can be told apart.
        if (fields.empty() || !ParseIpv4(field(fields, 3), address) || address == 0) return GetHostIpAddress();
        return address;
      },
      [&] { return stationLine("Radiostation_GetIp", station); });
}

bool Radiostation_GetFreqServerIP(const std::string& station, std::uint32_t& address) {
  return Guarded(
      false,
      [&] {
        // Parsed into a local first, so a failed parse cannot alter the caller's variable. Unlike
        // Radiostation_GetIp, a parsed zero address is not singled out.
        std::uint32_t parsed = 0;
        if (!ParseIpv4(field(stationFields(station), 4), parsed)) return false;
        address = parsed;
        return true;
      },
      [&] { return stationLine("Radiostation_GetFreqServerIP", station); });
}

std::string Radiostation_GetType(const std::string& station) {
  return Guarded(
      std::string(), [&] { return field(stationFields(station), 5); },
      [&] { return stationLine("Radiostation_GetType", station); });
}

std::vector<std::string> Radiostation_GetBsrListOnIdf(const std::string& station,
                                                      std::vector<std::uint8_t>& indexes) {
  return Guarded(
      std::vector<std::string>(),
      [&] {
        std::vector<std::string> units;
        std::vector<std::uint8_t> found;
        // unitItems returns strings of its own, so moving the unit name out of an item affects
        // nothing else.
        for (auto& item : unitItems(stationFields(station))) {
          units.push_back(std::move(item.unit));
          found.push_back(item.index);
        }
        // Done after the whole list is built, so a failure while reading leaves the caller's
        // indexes unchanged. Both vectors grow together, which keeps entry i of one matched to
        // entry i of the other.
        storeIndexes(indexes, found);
        return units;
      },
      [&] { return "Exception:Radiostation_GetBsrListOnIdf()\tР/с:" + station; });
}

std::vector<std::string> Radiostation_GetIdfListOnBsr(std::uint32_t unit, std::vector<std::uint8_t>& indexes) {
  return Guarded(
      std::vector<std::string>(),
      [&] {
        // Units are compared as text, so an item matches only when it is spelled exactly as
        // FormatIpv4 writes the address.
        const std::string unitText = FormatIpv4(unit);
        std::vector<std::string> stations;
        std::vector<std::uint8_t> found;
        for (const auto& station : platform::settingsStore().keys(kRadiostationsSection))
          for (const auto& item : unitItems(stationFields(station)))
            if (item.unit == unitText) {
              stations.push_back(station);
              found.push_back(item.index);
            }
        storeIndexes(indexes, found);
        return stations;
      },
      [&] { return "Exception:Radiostation_GetIdfListOnBsr()\tBSR:" + FormatIpv4(unit); });
}

std::string Radiostation_GetIdfOnBsr(std::uint32_t unit, std::uint8_t index) {
  return Guarded(
      std::string(),
      [&] {
        const std::string unitText = FormatIpv4(unit);
        // If several stations share the unit and channel index, the order in which the store lists
        // its keys decides which one is returned.
        for (const auto& station : platform::settingsStore().keys(kRadiostationsSection))
          for (const auto& item : unitItems(stationFields(station)))
            if (item.unit == unitText && item.index == index) return station;
        // Spelled as std::string so that both returns of the lambda deduce the same type.
        return std::string();
      },
      [&] {
        return "Exception:Radiostation_GetIdfOnBsr()\tBSR:" + FormatIpv4(unit) + "\tMSR index:" +
               std::to_string(index);
      });
}

}  // namespace foundation
