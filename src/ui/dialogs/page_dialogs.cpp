#include "ui/dialogs/page_dialogs.h"

#include "platform/trace.h"

#include <chrono>

namespace ui {

namespace {

/// Runs one creation step, tracing its name and duration.
template <class Step>
void timed(const char* name, Step step) {
  const auto start = std::chrono::steady_clock::now();
  step();
  CTRACE(5, "{} time: {}", name,
         std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
}

}  // namespace

PageDialogs::PageDialogs(QWidget* mainWindow, const DialogServices& services, const DialerCalls& calls)
    : m_pNotebookDlg(std::make_unique<CDlgNotebook>(mainWindow, services, calls.dialNumber)),
      m_pIncomingQueueDlg(std::make_unique<CDlgIncomingQueue>(mainWindow, services)),
      m_pDialerDlg(std::make_unique<CDlgDialer>(mainWindow, services, calls)) {}

PageDialogs::~PageDialogs() = default;

void PageDialogs::Create() {
  timed("InitNotebookDlg", [this] { m_pNotebookDlg->Create(); });
  timed("InitIncomingQueueDlg", [this] { m_pIncomingQueueDlg->Create(); });
  timed("InitDialerDlg", [this] { m_pDialerDlg->Create(); });
}

void PageDialogs::IncomingQueue_AddCall(const foundation::INCOMING_CALL_PROPERTY_MSG& call) {
  m_pIncomingQueueDlg->AddCall(call);
}

void PageDialogs::IncomingQueue_RemoveCall(const std::string& token) { m_pIncomingQueueDlg->RemoveCall(token); }

void PageDialogs::ShowFrequencyDialog(const std::string& station) { m_pDialerDlg->ToggleFrequencyMode(station); }

}  // namespace ui
