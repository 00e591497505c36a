#include "ui/window/panel_rebuilds.h"

#include "platform/trace.h"

#include <QMetaObject>
#include <QObject>

namespace ui {

PanelRebuilds::PanelRebuilds(NestedLoops& loops, QObject& owner, std::function<void(Kind)> run)
    : m_loops(loops), m_owner(owner), m_run(std::move(run)) {
  // The last loop has returned, but its opener still runs: the rebuild waits for the event loop.
  m_loops.SetAllClosed([this] {
    if (m_heldBack) QMetaObject::invokeMethod(&m_owner, [this] { runHeldBack(); }, Qt::QueuedConnection);
  });
}

void PanelRebuilds::Request(Kind kind) {
  if (!m_loops.AnyOpen()) {
    m_run(kind);
    return;
  }
  if (m_heldBack != Kind::Initialise) m_heldBack = kind;
  CTRACE(4, "The panels are rebuilt once the open menu or dialog has closed");
}

void PanelRebuilds::runHeldBack() {
  // Another loop may have opened before this turn came; its close asks again.
  if (!m_heldBack || m_loops.AnyOpen()) return;
  const Kind kind = *m_heldBack;
  m_heldBack.reset();
  m_run(kind);
}

}  // namespace ui
