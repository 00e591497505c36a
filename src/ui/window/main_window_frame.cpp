// The main window's frame under the operator's rights: with the right to configure it moves, sizes,
// minimises and closes as any window does; with only the right to exit, only its close button works;
// without either, nothing on the frame has an effect. The frame follows the rights at start-up and again
// whenever the web set-up reads them anew. A window manager may still move a window on its
// own; the move is then undone.
#include "ui/window/main_window.h"

#include "ui/window/frame_rights.h"
#include "ui/window/terminal_rights.h"
#include "ui/window/window_flags.h"

#include <QEvent>
#include <QMoveEvent>

namespace ui {

namespace {

bool Allowed(FrameAction action) {
  return FrameActionAllowed({g_bTerminalConfigEnable.load() != 0, g_bTerminalExitEnable.load() != 0}, action);
}

}  // namespace

void CCorvaneDlg::applyFrameRights() {
  Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
  if (Allowed(FrameAction::Close)) flags |= Qt::WindowCloseButtonHint;
  if (Allowed(FrameAction::Minimise)) flags |= Qt::WindowMinimizeButtonHint;
  if (Allowed(FrameAction::Maximise)) flags |= Qt::WindowMaximizeButtonHint;
  // Staying on top is set apart from the frame's controls (setTopMost).
  if (windowFlags().testFlag(Qt::WindowStaysOnTopHint)) flags |= Qt::WindowStaysOnTopHint;
  ApplyWindowFlags(*this, flags);
  if (Allowed(FrameAction::Resize))
    setMinimumSize(0, 0), setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  else
    setFixedSize(size());
  m_framePosition = pos();
}

void CCorvaneDlg::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  if (Allowed(FrameAction::Move))
    m_framePosition = pos();
  else if (pos() != m_framePosition)
    move(m_framePosition);
}

void CCorvaneDlg::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() != QEvent::WindowStateChange) return;
  Qt::WindowStates states = windowState();
  if (!Allowed(FrameAction::Minimise)) states &= ~Qt::WindowMinimized;
  if (!Allowed(FrameAction::Maximise)) states &= ~(Qt::WindowMaximized | Qt::WindowFullScreen);
  if (states != windowState()) setWindowState(states);
}

}  // namespace ui
