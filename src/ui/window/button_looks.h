// ui/window/button_looks.h - What the buttons show of their terminals, lines and calls, kept across a
// rebuild of the panels: a rebuilt button starts from its stored settings alone, so without this a call
// would vanish from its button and a terminal's button would stay unavailable until the terminal changed.
//
// User-interface thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <tuple>

namespace ui {

class CallButton;
class OperatorSheet;

struct ButtonLook {
  std::uint32_t state = 0;
  std::uint32_t mode = 0;
  bool on = false;
  bool selected = false;
  bool autoMark = false;
  bool blocked = false;
  std::string frequencyText;
  std::string vnsText;
  std::string rtrText;
};

class ButtonLooks {
public:
  /// Takes the look of every button of `panels`.
  void Keep(const std::map<std::uint32_t, OperatorSheet*>& panels);
  /// Gives each button of `panels` the look of the button that had its panel, caption and address;
  /// `setMode` sets a blink mode through the button's page.
  void Restore(const std::map<std::uint32_t, OperatorSheet*>& panels,
               const std::function<void(CallButton&, std::uint32_t)>& setMode) const;

private:
  using Key = std::tuple<std::string, std::string, std::string>;  // panel, caption, full address
  std::map<Key, ButtonLook> m_looks;
};

/// Runs `visit` on the command buttons and the page buttons of `panel`.
void ForEachButton(const OperatorSheet& panel, const std::function<void(CallButton&)>& visit);

}  // namespace ui
