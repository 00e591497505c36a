/*
 * Answers lookups by scanning a mutex-guarded vector in its stored order, so the first match wins.
 * Public lookups return ids and records by value, because a pointer into the vector holds only
 * until the next Replace.
 */
#include "ui/window/button_index.h"

namespace ui {

void ButtonIndex::Replace(std::vector<IndexedButton> buttons) {
  std::lock_guard lock(m_mutex);
  // After the swap the parameter owns the old buttons, and they are freed only once the lock has
  // been released.
  m_buttons.swap(buttons);
}

// The caller must hold m_mutex and keep it until it has finished with the returned pointer.
const IndexedButton* ButtonIndex::findByAddressLocked(const std::string& address) const {
  // Buttons without an address store an empty one, so an empty search would otherwise match the
  // first of them.
  if (address.empty()) return nullptr;
  for (std::size_t first = 0; first < m_buttons.size();) {
    // A group is a run of neighbours with the same number, so its buttons must stand together in
    // the vector.
    std::size_t end = first;
    while (end < m_buttons.size() && m_buttons[end].group == m_buttons[first].group) ++end;
    // The full address takes precedence within the group only. If group 1 holds a button with key
    // "12" and then one with full address "12", the second wins; but a key match in group 1 still
    // beats a full match in group 2.
    for (std::size_t i = first; i < end; ++i)
      if (m_buttons[i].fullAddress == address) return &m_buttons[i];
    for (std::size_t i = first; i < end; ++i)
      if (!m_buttons[i].fullAddress.empty() && m_buttons[i].addressKey == address) return &m_buttons[i];
    first = end;
  }
  return nullptr;
}

std::uint32_t ButtonIndex::FindByAddress(const std::string& address) const {
  std::lock_guard lock(m_mutex);
  const IndexedButton* button = findByAddressLocked(address);
  return button != nullptr ? button->id : 0;
}

std::optional<foundation::BUTTON_PROPERTY_MSG> ButtonIndex::GetPropertyByAddress(const std::string& address) const {
  std::lock_guard lock(m_mutex);
  const IndexedButton* button = findByAddressLocked(address);
  if (button == nullptr) return std::nullopt;
  return button->record;
}

std::uint32_t ButtonIndex::FindByCaption(const std::string& caption) const {
  std::lock_guard lock(m_mutex);
  for (const IndexedButton& button : m_buttons)
    if (button.caption == caption) return button.id;
  return 0;
}

std::optional<foundation::BUTTON_PROPERTY_MSG> ButtonIndex::GetProperty(std::uint32_t id) const {
  std::lock_guard lock(m_mutex);
  for (const IndexedButton& button : m_buttons)
    if (button.id == id) return button.record;
  return std::nullopt;
}

std::size_t ButtonIndex::size() const {
  std::lock_guard lock(m_mutex);
  return m_buttons.size();
}

}  // namespace ui
