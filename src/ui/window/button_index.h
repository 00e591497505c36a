// ui/window/button_index.h - A copy of what other threads may ask about the call buttons, so that they
// never touch a widget: each button's id, caption, addresses and property record, in the order of the
// main window's panel-wide walk.
//
// The user-interface thread replaces the whole copy after every change to the panels; the lookups run on
// any thread and see either the old or the new copy, never a half-built one.
#pragma once

#include "foundation/button_records.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace ui {

struct IndexedButton {
  std::uint32_t id = 0;
  std::string caption;
  /// Empty for command and function buttons, which are not looked up by address.
  std::string fullAddress;
  std::string addressKey;  // the number-plan address of the full address, else the full address
  int group = 0;           // buttons of one page (or one panel's command buttons) share a group
  foundation::BUTTON_PROPERTY_MSG record{};
};

class ButtonIndex {
public:
  /// User-interface thread.
  void Replace(std::vector<IndexedButton> buttons);

  // Any thread. Ids are 0 when no button matches.
  /// Per group in walk order: a button whose full address is `address`, else one whose number-plan
  /// address is.
  std::uint32_t FindByAddress(const std::string& address) const;
  std::uint32_t FindByCaption(const std::string& caption) const;
  std::optional<foundation::BUTTON_PROPERTY_MSG> GetProperty(std::uint32_t id) const;
  /// The record of the button FindByAddress would give, read under one lock with the lookup.
  std::optional<foundation::BUTTON_PROPERTY_MSG> GetPropertyByAddress(const std::string& address) const;
  std::size_t size() const;

private:
  const IndexedButton* findByAddressLocked(const std::string& address) const;

  mutable std::mutex m_mutex;
  std::vector<IndexedButton> m_buttons;
};

}  // namespace ui
