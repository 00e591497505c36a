// ui/window/panel_rebuilds.h - The rebuilds of the panels the window is asked for (the pages reloaded, or the
// whole set-up, which loads them too). A rebuild deletes every panel, page and button; asked for while a
// panel's menu, question or dialog runs its nested event loop, it waits until the last such loop has
// returned to its opener, so no object is deleted under its own loop.
//
// User-interface thread only.
#pragma once

#include "ui/panel/nested_loops.h"

#include <functional>
#include <optional>

class QObject;

namespace ui {

class PanelRebuilds {
public:
  enum class Kind { Reload, Initialise };

  /// `run` does a rebuild; a held-back one runs from `owner`'s event loop.
  PanelRebuilds(NestedLoops& loops, QObject& owner, std::function<void(Kind)> run);

  /// Runs the rebuild now, or holds it back while a loop is open; the set-up covers a reload held with it.
  void Request(Kind kind);
  bool IsHeldBack() const { return m_heldBack.has_value(); }

private:
  void runHeldBack();

  NestedLoops& m_loops;
  QObject& m_owner;
  std::function<void(Kind)> m_run;
  std::optional<Kind> m_heldBack;
};

}  // namespace ui
