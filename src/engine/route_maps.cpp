/*
 * Searches and edits a multimap in which one route may hold several addresses; InsertRoute checks
 * the route's entries first, so it adds no pair twice.
 */
#include "engine/route_maps.h"

#include <algorithm>

namespace engine {

std::string RouteOfAddress(const RouteMap& routes, std::string_view address) {
  const auto it = std::find_if(routes.rbegin(), routes.rend(), [&](const auto& entry) { return entry.second == address; });
  return it == routes.rend() ? std::string() : it->first;
}

void InsertRoute(RouteMap& routes, const std::string& route, const std::string& address) {
  const auto [first, last] = routes.equal_range(route);
  for (auto it = first; it != last; ++it)
    if (it->second == address) return;
  routes.emplace(route, address);
}

void EraseRoute(RouteMap& routes, const std::string& route, std::string_view address) {
  const auto [first, last] = routes.equal_range(route);
  // Erasing invalidates the current iterator, so the loop goes on from the one erase returns.
  for (auto it = first; it != last;) it = it->second == address ? routes.erase(it) : std::next(it);
}

}  // namespace engine
