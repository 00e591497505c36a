#include "engine/route_maps.h"

#include <algorithm>
#include <ranges>

namespace engine {

std::string RouteOfAddress(const RouteMap& routes, std::string_view address) {
  const auto reversed = std::views::reverse(routes);
  const auto it = std::ranges::find_if(reversed, [&](const auto& entry) { return entry.second == address; });
  return it == reversed.end() ? std::string() : it->first;
}

}  // namespace engine
