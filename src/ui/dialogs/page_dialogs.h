// ui/dialogs/page_dialogs.h - The operator's page dialogs that the main window creates once and shows on
// its commands, and the main window's handlers that feed them.
#pragma once

#include "ui/dialogs/dlg_base.h"
#include "ui/dialogs/dlg_dialer.h"
#include "ui/dialogs/dlg_incoming_queue.h"
#include "ui/dialogs/dlg_notebook.h"
#include "ui/window/main_window_handlers.h"

#include <memory>

namespace ui {

class PageDialogs final : public MainWindowHandlers {
public:
  /// The notebook calls through `calls.dialNumber`, the dialer through all three.
  PageDialogs(QWidget* mainWindow, const DialogServices& services, const DialerCalls& calls);
  ~PageDialogs() override;

  /// Creates the dialogs' controls and places them, in the main window's order of creation.
  void Create();

  CDlgNotebook& Notebook() { return *m_pNotebookDlg; }
  CDlgIncomingQueue& IncomingQueue() { return *m_pIncomingQueueDlg; }
  CDlgDialer& Dialer() { return *m_pDialerDlg; }

  void IncomingQueue_AddCall(const foundation::INCOMING_CALL_PROPERTY_MSG& call) override;
  void IncomingQueue_RemoveCall(const std::string& token) override;
  /// The dialer as the keypad of a new frequency for `station`.
  void ShowFrequencyDialog(const std::string& station) override;

private:
  std::unique_ptr<CDlgNotebook> m_pNotebookDlg;
  std::unique_ptr<CDlgIncomingQueue> m_pIncomingQueueDlg;
  std::unique_ptr<CDlgDialer> m_pDialerDlg;
};

}  // namespace ui
