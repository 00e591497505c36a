/*
 * Builds the information window and fits its frame to the configuration right. UpdateLayout and
 * IsSizable read g_bTerminalConfigEnable at each call, so a changed right alters the frame only
 * when UpdateLayout runs again.
 */
#include "ui/dialogs/dlg_status_window.h"

#include "ui/window/terminal_rights.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace ui {

CDlgStatusWindow::CDlgStatusWindow(QWidget* mainWindow, DialogServices services)
    : CDlgBase(mainWindow, std::move(services), kIDD, QStringLiteral("Информационные сообщения")),
      m_caption(new QLabel(windowTitle(), this)),
      m_list(new StatusWindow(this)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  m_caption->setAlignment(Qt::AlignCenter);
  QFont bold = m_caption->font();
  bold.setBold(true);
  m_caption->setFont(bold);
  layout->addWidget(m_caption);
  layout->addWidget(m_list);
  AddCloseKey(*layout);
  resize(380, 220);
}

void CDlgStatusWindow::InitControls() {
  UpdateLayout();
  SetKeepVisible(true);
}

bool CDlgStatusWindow::IsSizable() const { return g_bTerminalConfigEnable != 0; }

void CDlgStatusWindow::UpdateLayout() {
  // Must be read before the flags change, since setWindowFlags hides the window and the old state
  // would be lost.
  const bool shown = isVisible();
  Qt::WindowFlags flags = Qt::Tool;
  if (g_bTerminalConfigEnable != 0)
    flags |= Qt::WindowTitleHint | Qt::CustomizeWindowHint;
  else
    flags |= Qt::FramelessWindowHint;
  m_caption->setVisible(g_bTerminalConfigEnable == 0);
  // Resetting equal flags would hide and reshow the window for nothing. A window that was hidden
  // stays hidden after the change.
  if (windowFlags() != flags) {
    setWindowFlags(flags);  // hides the window
    if (shown) QDialog::show();
  }
  RestoreWindowPosition();
  update();
}

bool CDlgStatusWindow::event(QEvent* event) {
  // A click into the window counts as its use.
  if (event->type() == QEvent::MouseButtonPress) RestartVisibleTimer();
  return CDlgBase::event(event);
}

}  // namespace ui
