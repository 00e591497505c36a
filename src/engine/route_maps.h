// engine/route_maps.h - The engine's route multimaps: a route (two device names joined by ":") as the
// key, a radio station's channel address as the value.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace engine {

using RouteMap = std::multimap<std::string, std::string>;

/// The route of the last entry, in the map's order, whose channel address is `address`; empty when there
/// is none.
std::string RouteOfAddress(const RouteMap& routes, std::string_view address);
/// Adds the entry unless the same pair is there already.
void InsertRoute(RouteMap& routes, const std::string& route, const std::string& address);
/// Removes the entries of `route` whose channel address is `address`.
void EraseRoute(RouteMap& routes, const std::string& route, std::string_view address);

}  // namespace engine
