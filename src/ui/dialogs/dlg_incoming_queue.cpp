/*
 * Keeps two lists in step: m_list holds the rows on the screen, m_calls the same rows with their
 * tokens. AddCall and RemoveCall change both together, because a row index found in one is used in
 * the other. An answer or a rejection goes the other way: postSelected turns the selected row into
 * its token and posts it to the link queue. The row itself stays until RemoveCall is called with
 * that token.
 */
#include "ui/dialogs/dlg_incoming_queue.h"

#include "foundation/message_codes.h"
#include "foundation/number_plan.h"
#include "foundation/record_text.h"
#include "foundation/time_stamp.h"
#include "ui/dialogs/owner_drawn_controls.h"
#include "ui/window/command_label.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace ui {

namespace {

constexpr int kTimeColumnWidth = 70;

QPushButton* addKey(QVBoxLayout& column, const QString& text, QWidget* parent) {
  auto* key = new QPushButton(text, parent);
  key->setMinimumHeight(40);
  // Without a focus policy a click on the key leaves the keyboard focus where it was.
  key->setFocusPolicy(Qt::NoFocus);
  column.addWidget(key);
  return key;
}

}  // namespace

CDlgIncomingQueue::CDlgIncomingQueue(QWidget* mainWindow, DialogServices services)
    : CDlgBase(mainWindow, std::move(services), kIDD, QStringLiteral("Очередь входящих вызовов")),
      m_list(new CMyListCtrl(this)) {
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(m_list, 1);
  auto* keys = new QVBoxLayout;
  layout->addLayout(keys);
  m_answer = addKey(*keys, QStringLiteral("Ответ"), this);
  m_hangUp = addKey(*keys, QStringLiteral("Отбой"), this);
  QPushButton* close = addKey(*keys, QStringLiteral("Закрыть"), this);
  // This key has no caption and no handler; it only takes the fourth place in the column.
  EnableNamedKey(*addKey(*keys, QString(), this), false);
  keys->addStretch();
  connect(m_answer, &QPushButton::clicked, this, [this] { OnAnswer(); });
  connect(m_hangUp, &QPushButton::clicked, this, [this] { OnHangUp(); });
  connect(close, &QPushButton::clicked, this, [this] { OnOK(); });
  // Scrolling counts as use of the dialog, so every code restarts the time-out, but only codes 0
  // and 1 click.
  m_list->SetScrollListener([this](int code) {
    RestartVisibleTimer();
    if (code == 0 || code == 1) PlayClickSound();
  });
  resize(350, 215);
}

void CDlgIncomingQueue::InitControls() {
  const int width = m_list->viewport()->width();
  m_list->InsertColumn(0, QStringLiteral("Имя"), Qt::AlignCenter, width * 2 / 3);
  m_list->InsertColumn(1, QStringLiteral("Время"), Qt::AlignCenter, width / 3 - 16);
  m_list->setFont(m_SmallFont);
  m_list->SetEmptyText(QStringLiteral("Очередь пуста"));
  m_list->HideScrollBars(0);
}

void CDlgIncomingQueue::AddCall(const foundation::INCOMING_CALL_PROPERTY_MSG& call) {
  const std::string address(foundation::fieldText(call.szAddress));
  QueuedCaller caller;
  caller.planName = foundation::NumberPlan::ConvertIp2Name(address);
  caller.remoteName = foundation::fieldText(call.szRemoteName);
  caller.remoteNumber = foundation::fieldText(call.szRemoteNumber);
  caller.address = address;
  // The gateways are read for each call, so a changed setting counts from the next call on.
  caller.cityGateway = m_Config.getString("EndPointParameters", "DefaultCityGateway");
  caller.atsGateway = m_Config.getString("EndPointParameters", "DefaultAtcGateway");
  IncomingQueueList::Row row{QueuedCallerName(caller), foundation::FormatTimeStamp(call.stamp),
                             std::string(foundation::fieldText(call.szToken))};

  // When the list is over its limit the bottom row, the latest one added, gives way, and the calls
  // above it keep their places.
  if (m_list->RowCount() > static_cast<int>(IncomingQueueList::kMaxRows)) m_list->DeleteRow(m_list->RowCount() - 1);
  m_list->AppendRow({QString::fromStdString(row.name), QString::fromStdString(row.time)});
  m_list->KeepLastColumnWidth(kTimeColumnWidth, QStringLiteral("00:00:00.00"));
  // Moved last, since the visible row above still reads the name and the time from it.
  m_calls.Add(std::move(row));
  showCaption();
}

void CDlgIncomingQueue::RemoveCall(const std::string& token) {
  const auto& rows = m_calls.Rows();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].token != token) continue;
    // The index comes from m_calls and is used on m_list. The loop must end after the removal,
    // because the index and the row count no longer fit the shortened list.
    m_list->DeleteRow(static_cast<int>(i));
    m_calls.Remove(token);
    break;
  }
  showCaption();
}

void CDlgIncomingQueue::OnAnswer() { postSelected(foundation::INCOMING_QUEUE_ANSWER); }

void CDlgIncomingQueue::OnHangUp() { postSelected(foundation::INCOMING_QUEUE_HANGUP); }

void CDlgIncomingQueue::postSelected(std::uint32_t code) {
  PlayClickSound();
  RestartVisibleTimer();
  const std::string token = GetTokenAt(m_list->SelectedRow());
  if (token.empty()) return;
  // The length counts the terminating null, so a token of 8 characters is posted as 9 bytes. With
  // no token for the selected row nothing is posted, though the click and the restarted time-out
  // have already happened.
  m_services.linkQueue.Post(code, static_cast<std::uint32_t>(token.size() + 1), token.c_str());
}

void CDlgIncomingQueue::showCaption() { setWindowTitle(QString::fromStdString(m_calls.Caption())); }

}  // namespace ui
