// engine/channel_routes.h - CChannelRoutes, the channels of radio stations that are on at this terminal's own
// radio-control devices, filed by route (see route_maps.h): the receive channels by their documenting route,
// the transmit channels, and the control channels by their transmit documenting route. Moving a channel to
// another documenting route closes and opens the USB monitor's documenting channels.
//
// Threads: the link thread only, but the construction on the owner's thread; the test harness fills and
// reads the routes while the link thread idles between syncs. No lock: nothing else reaches them.
#pragma once

#include "engine/route_maps.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class UsbMonitorPort;
namespace test {
class EngineHarness;
}

/// The route maps, by the channels they file.
enum class RouteSet { ReceiveDocumenting, Channel, TransmitDocumenting };

class CChannelRoutes {
public:
  /// `usbMonitor` keeps the documenting channels; none: no documenting route can be moved.
  explicit CChannelRoutes(UsbMonitorPort* usbMonitor) : m_UsbMonitor(usbMonitor) {}
  CChannelRoutes(const CChannelRoutes&) = delete;
  CChannelRoutes& operator=(const CChannelRoutes&) = delete;

  /// The route of the last entry, in the map's order, that files `address`; empty when none does.
  std::string RouteOf(RouteSet set, std::string_view address) const;
  /// How many channels `route` files.
  std::size_t Count(RouteSet set, const std::string& route) const;
  bool IsEmpty(RouteSet set) const;
  /// A copy of the map, to walk while switching channels changes it.
  RouteMap Snapshot(RouteSet set) const;
  /// The routes that file `address`, once for each time they file it, in the map's order.
  std::vector<std::string> RoutesFiling(RouteSet set, std::string_view address) const;
  /// Files `address` under `route` unless the same pair is filed already.
  void Insert(RouteSet set, const std::string& route, const std::string& address);
  /// Removes the entries of `route` that file `address`.
  void Erase(RouteSet set, const std::string& route, std::string_view address);

  /// The route under which the station's control channel is on at this terminal; empty when it is not.
  std::string TransmitRouteOf(const std::string& station) const;
  /// The control channel of the station, or of its pair, is on at this terminal.
  bool IsStationOrPairControlOn(const std::string& station) const;
  /// A channel route leads to the station's transmit channel.
  bool IsTransmitChannelConnected(const std::string& station) const;

  /// Moves one receive or control channel from `oldRoute` to `newRoute`. The old route's documenting
  /// channel closes with its last channel; the new one is opened unless it is open already. False, the
  /// channel then filed nowhere, when that cannot be opened; false, nothing moved, without a USB monitor.
  bool MoveReciveDocumentingRoute(const std::string& channel, const std::string& oldRoute,
                                  const std::string& newRoute);
  bool MoveTransmitDocumentingRoute(const std::string& channel, const std::string& oldRoute,
                                    const std::string& newRoute);

private:
  // The tests' seam: the harness fills and reads the maps while the link thread idles between syncs.
  friend class test::EngineHarness;

  RouteMap& MapOf(RouteSet set);
  const RouteMap& MapOf(RouteSet set) const;
  bool MoveDocumentingRoute(RouteMap& routes, const std::string& channel, const std::string& oldRoute,
                            const std::string& newRoute, bool receive);

  UsbMonitorPort* m_UsbMonitor;
  RouteMap m_ReceiveDocumentingRoutes;   // receive channels by "input device:play device"
  RouteMap m_ChannelRoutes;              // transmit channels
  RouteMap m_TransmitDocumentingRoutes;  // control channels by "transmit device:output device"
};

}  // namespace engine
