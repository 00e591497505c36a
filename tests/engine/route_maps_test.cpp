// The route lookup of the engine's route multimaps: by the channel address each entry holds as its value.
#include "engine/route_maps.h"

#include <gtest/gtest.h>

namespace engine {
namespace {

TEST(RouteMaps, RouteOfAddressIsTheLastEntryHoldingIt) {
  const RouteMap routes{{"a:b", "1*rc@10.0.0.5"}, {"c:d", "2*rc@10.0.0.5"}, {"e:f", "1*rc@10.0.0.5"}};
  EXPECT_EQ(RouteOfAddress(routes, "1*rc@10.0.0.5"), "e:f");
  EXPECT_EQ(RouteOfAddress(routes, "2*rc@10.0.0.5"), "c:d");
  EXPECT_EQ(RouteOfAddress(routes, "a:b"), "");  // a route is no address
  EXPECT_EQ(RouteOfAddress({}, "1*rc@10.0.0.5"), "");
}

}  // namespace
}  // namespace engine
