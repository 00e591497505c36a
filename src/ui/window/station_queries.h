// ui/window/station_queries.h - What the link thread asks about the station buttons: whether a station's
// receive channel is connected, whether its receive button carries the selection mark, and which station
// of a radio group carries it.
//
// The user-interface thread keeps a copy of the state and the mark of every button on a channel address
// here, refreshed after every change to the panels and after every change of a button's state or mark;
// the link thread reads the copy under m_StationQueryLock and never touches a widget.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace ui {

/// A station's receive channel on its control device; channel 0 when it has none.
struct ReceiveChannel {
  std::string device;
  int channel = 0;
};
ReceiveChannel ReceiveChannelOf(const std::string& station);

struct StationButtonMark {
  std::uint32_t id = 0;
  std::string fullAddress;
  std::string addressKey;  // the number-plan address of the full address, else the full address
  std::uint32_t state = 0;
  bool selected = false;
};

class StationQueries {
public:
  /// User-interface thread: the buttons in the main window's walk order; those whose address names no
  /// channel are left out.
  void Replace(std::vector<StationButtonMark> buttons);
  /// User-interface thread: a button's state or selection mark changed.
  void Update(std::uint32_t id, std::uint32_t state, bool selected);

  // Any thread.
  /// The first receive-channel button of the station is in state 2 (connected); false without one.
  bool IsRadiostationActive(const std::string& station) const;
  /// The first receive-channel button of the station carries the selection mark; false without one.
  bool IsRadiostationSelected(const std::string& station) const;
  /// The first of `stations` whose receive button (the button of its receive channel's full address)
  /// carries the selection mark; empty when none does.
  std::string GetSelectedRadiostation(const std::vector<std::string>& stations) const;

private:
  const StationButtonMark* firstReceiveButtonLocked(const ReceiveChannel& receive) const;
  const StationButtonMark* findByAddressLocked(const std::string& address) const;

  mutable std::mutex m_StationQueryLock;
  std::vector<StationButtonMark> m_buttons;
};

}  // namespace ui
