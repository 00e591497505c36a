// engine/channel_routes.cpp - The route maps of the radio channels on this terminal's own devices: filing,
// lookups by station, and moving a channel to another documenting route.
#include "engine/channel_routes.h"

#include "engine/ports/usb_monitor_port.h"
#include "foundation/radio_channel_groups.h"
#include "foundation/radiostation_accessors.h"

#include <algorithm>
#include <utility>

namespace engine {

// Borrows the const overload's switch so that the mapping is written once. Without std::as_const
// the call would pick this overload again and recurse without end. Casting const away is sound
// because the object is not const here.
RouteMap& CChannelRoutes::MapOf(RouteSet set) {
  return const_cast<RouteMap&>(std::as_const(*this).MapOf(set));
}

// TransmitDocumenting leaves the switch and shares the final return, so every path yields a map.
const RouteMap& CChannelRoutes::MapOf(RouteSet set) const {
  switch (set) {
    case RouteSet::ReceiveDocumenting: return m_ReceiveDocumentingRoutes;
    case RouteSet::Channel: return m_ChannelRoutes;
    case RouteSet::TransmitDocumenting: break;
  }
  return m_TransmitDocumentingRoutes;
}

std::string CChannelRoutes::RouteOf(RouteSet set, std::string_view address) const {
  return RouteOfAddress(MapOf(set), address);
}

std::size_t CChannelRoutes::Count(RouteSet set, const std::string& route) const { return MapOf(set).count(route); }

bool CChannelRoutes::IsEmpty(RouteSet set) const { return MapOf(set).empty(); }

RouteMap CChannelRoutes::Snapshot(RouteSet set) const { return MapOf(set); }

std::vector<std::string> CChannelRoutes::RoutesFiling(RouteSet set, std::string_view address) const {
  std::vector<std::string> routes;
  // The maps are keyed by route, so finding an address means walking all entries.
  for (const auto& [route, filed] : MapOf(set))
    if (filed == address) routes.push_back(route);
  return routes;
}

void CChannelRoutes::Insert(RouteSet set, const std::string& route, const std::string& address) {
  InsertRoute(MapOf(set), route, address);
}

void CChannelRoutes::Erase(RouteSet set, const std::string& route, std::string_view address) {
  EraseRoute(MapOf(set), route, address);
}

std::string CChannelRoutes::TransmitRouteOf(const std::string& station) const {
  return station.empty() ? std::string()
                         : RouteOfAddress(m_TransmitDocumentingRoutes, foundation::Radiostation_GetControlAtIp(station));
}

bool CChannelRoutes::IsStationOrPairControlOn(const std::string& station) const {
  if (station.empty()) return false;
  // The pair goes through the same empty-name check in TransmitRouteOf, so an empty pair name
  // counts as not on.
  return !TransmitRouteOf(station).empty() || !TransmitRouteOf(foundation::Radiostation_GetPair(station)).empty();
}

bool CChannelRoutes::IsTransmitChannelConnected(const std::string& station) const {
  if (station.empty()) return false;
  const std::string address = foundation::RadioChannelGroups::GetGroup2FullAddress(station);
  // An empty address is turned away before the lookup, so it cannot match an entry.
  return !address.empty() && !RouteOfAddress(m_ChannelRoutes, address).empty();
}

bool CChannelRoutes::MoveReciveDocumentingRoute(const std::string& channel, const std::string& oldRoute,
                                                const std::string& newRoute) {
  return MoveDocumentingRoute(m_ReceiveDocumentingRoutes, channel, oldRoute, newRoute, true);
}

bool CChannelRoutes::MoveTransmitDocumentingRoute(const std::string& channel, const std::string& oldRoute,
                                                  const std::string& newRoute) {
  return MoveDocumentingRoute(m_TransmitDocumentingRoutes, channel, oldRoute, newRoute, false);
}

// Serves both public moves, which differ in the map and the `receive` flag. The order is fixed:
// close the old route if this was its last channel, unfile the channel, open the new route, then
// file it there.
bool CChannelRoutes::MoveDocumentingRoute(RouteMap& routes, const std::string& channel, const std::string& oldRoute,
                                          const std::string& newRoute, bool receive) {
  if (!m_UsbMonitor) return false;
  // The monitor keeps one documenting channel per route: it closes only with the route's last station.
  if (routes.count(oldRoute) < 2) {
    // The count is taken before the channel is unfiled, so 1 means that no other entry needs the
    // route; with 2 entries the documenting channel stays open for the other one.
    m_UsbMonitor->RemoveDocumentingChannelByRoute(oldRoute);
    if (!receive) {
      const auto colon = oldRoute.find(':');
      // The part after the first colon names the source: "mic:out" gives "out", and a route
      // without a colon gives an empty source.
      const std::string source = colon == std::string::npos ? std::string() : oldRoute.substr(colon + 1);
      m_UsbMonitor->RemoveDocumentingChannel(m_UsbMonitor->GetSecondOperatorDevice(), source);
    }
  }
  const auto [first, last] = routes.equal_range(oldRoute);
  const auto filed = std::find_if(first, last, [&](const auto& entry) { return entry.second == channel; });
  // Erasing by iterator removes one entry; erasing by key would also unfile the other channels on
  // the route. A channel not found here is still filed under the new route below.
  if (filed != last) routes.erase(filed);

  // The add runs only when the route has no documenting channel yet, so channels sharing a route
  // share one.
  const bool open = m_UsbMonitor->HasDocumentingChannelByRoute(newRoute) ||
                    m_UsbMonitor->AddDocumentingChannelByRoute(newRoute, 0, receive ? 1 : 0);
  if (open) routes.emplace(newRoute, channel);
  return open;
}

}  // namespace engine
