/*
 * Keeps the dialled text and its two-row list in step: a key, a deletion or a clearing changes the
 * text first and then copies it into row 0. A finished number stays visible until the next key
 * pushes it down.
 */
#include "ui/dialogs/dialer_keys.h"

#include "foundation/record_text.h"
#include "foundation/time_stamp.h"

namespace ui {

void DialerKeys::AppendKey(const std::string& text) {
  if (m_numberFinished) {
    m_numberFinished = false;
    pushHistory();
  }
  m_dialString += text;
  if (!m_dialString.empty()) showInRowZero();
}

void DialerKeys::pushHistory() {
  if (m_dialString.empty()) return;
  if (m_rows.size() >= kHistorySize) m_rows.pop_back();
  // With rows {"12"} the insert at 1 gives {"12", "12"}; ClearNumber then blanks row 0 and leaves
  // {"", "12"}.
  m_rows.insert(m_rows.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(1, m_rows.size())), m_dialString);
  ClearNumber();
}

void DialerKeys::ClearNumber() {
  m_dialString.clear();
  showInRowZero();
}

void DialerKeys::DeleteLast() {
  if (m_dialString.empty()) return;
  // Shortening a finished number reopens it, so the next key extends it.
  m_numberFinished = false;
  m_dialString.pop_back();
  showInRowZero();
}

void DialerKeys::RecallLast() {
  if (m_rows.size() <= 1) return;
  std::swap(m_rows.front(), m_rows.back());
  m_dialString = m_rows.front();
}

void DialerKeys::showInRowZero() {
  if (m_rows.empty())
    m_rows.push_back(m_dialString);
  else
    m_rows.front() = m_dialString;
}

std::optional<foundation::RADIOSTATION_REQUEST_MSG> BuildFrequencyRequest(const std::string& station,
                                                                       const std::string& frequency) {
  foundation::RADIOSTATION_REQUEST_MSG request{};
  if (!foundation::copyText(request.szStationId, station) || !foundation::copyText(request.szText, frequency))
    return std::nullopt;
  foundation::GetTimeStamp(&request.stamp);
  return request;
}

}  // namespace ui
