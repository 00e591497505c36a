// engine/radiostation_arbitration.h - which of two terminals claiming one radio station gives way.
#pragma once

#include <cstdint>
#include <vector>

namespace engine {

/// Station-down arbitration between two terminals that claim one radio station: true when this terminal
/// (priority `own`) gives way to one with `remote`. On equal priorities the terminal whose address is the
/// greater gives way when any terminal using the station has a smaller one. Addresses are compared as the
/// 32-bit values stored in network byte order, so that every terminal decides alike.
bool GivesWayForRadiostation(int own, std::uint8_t remote, const std::vector<std::uint32_t>& users,
                             std::uint32_t mine);

}  // namespace engine
