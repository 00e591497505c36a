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

PageDialogs::PageDialogs(QWidget* mainWindow, const DialogServices& services, CDlgNotebook::Dialer dialNumber)
    : m_pNotebookDlg(std::make_unique<CDlgNotebook>(mainWindow, services, std::move(dialNumber))),
      m_pIncomingQueueDlg(std::make_unique<CDlgIncomingQueue>(mainWindow, services)) {}

PageDialogs::~PageDialogs() = default;

void PageDialogs::Create() {
  timed("InitNotebookDlg", [this] { m_pNotebookDlg->Create(); });
  timed("InitIncomingQueueDlg", [this] { m_pIncomingQueueDlg->Create(); });
}

void PageDialogs::IncomingQueue_AddCall(const foundation::INCOMING_CALL_PROPERTY_MSG& call) {
  m_pIncomingQueueDlg->AddCall(call);
}

void PageDialogs::IncomingQueue_RemoveCall(const std::string& token) { m_pIncomingQueueDlg->RemoveCall(token); }

}  // namespace ui
