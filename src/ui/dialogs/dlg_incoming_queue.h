// ui/dialogs/dlg_incoming_queue.h - CDlgIncomingQueue: the calls waiting in the incoming queue, oldest
// first, with the caller and the arrival time; the operator answers or rejects the selected one.
#pragma once

#include "foundation/call_records.h"
#include "ui/dialogs/dlg_base.h"
#include "ui/dialogs/incoming_queue_list.h"

class QPushButton;

namespace ui {

class CMyListCtrl;

class CDlgIncomingQueue final : public CDlgBase {
public:
  static constexpr int kIDD = 231;

  CDlgIncomingQueue(QWidget* mainWindow, DialogServices services);

  /// A call the link thread put into its queue.
  void AddCall(const foundation::INCOMING_CALL_PROPERTY_MSG& call);
  /// A call that left the queue; the caption is set again also when it was not listed.
  void RemoveCall(const std::string& token);
  /// "Ответ" and "Отбой": the selected call's token to the link thread.
  void OnAnswer();
  void OnHangUp();
  std::string GetTokenAt(int row) const { return m_calls.TokenAt(row); }

  CMyListCtrl& List() { return *m_list; }
  QPushButton& AnswerKey() { return *m_answer; }
  QPushButton& HangUpKey() { return *m_hangUp; }

protected:
  void InitControls() override;

private:
  void postSelected(std::uint32_t code);
  void showCaption();

  IncomingQueueList m_calls;
  CMyListCtrl* m_list;
  QPushButton* m_answer;
  QPushButton* m_hangUp;
};

}  // namespace ui
