// engine/frequency_requests.cpp - Radio station frequency requests on the link thread: opening the
// frequency dialog, starting a tuning request, and the results of requests and of other terminals'
// changes (journal line, stored frequency, announcement, call buttons).
#include "engine/frequency_requests.h"

#include "engine/journal.h"
#include "engine/ports/notify_port.h"
#include "engine/radiostation_request_thread.h"

#include "foundation/message_codes.h"
#include "foundation/queue.h"
#include "foundation/radiostation_accessors.h"
#include "foundation/records.h"
#include "foundation/station_list.h"
#include "foundation/time_stamp.h"
#include "platform/trace.h"

#include <bit>

namespace engine {
namespace {

/// The journal texts of a request kind and the trace line of its failure.
struct RequestTexts {
  int success, failure;
  const char* failureTrace;
};

const RequestTexts* TextsOf(int kind) {
  static constexpr RequestTexts kRead{232, 233, "Ошибка запроса частоты для р/с ("};
  static constexpr RequestTexts kSet{230, 231, "Ошибка изменения частоты для р/с ("};
  static constexpr RequestTexts kState{234, 235, "Ошибка запроса состояния для р/с ("};
  switch (kind) {
    case CRadiostationRequestThread::ReadFrequency: return &kRead;
    case CRadiostationRequestThread::SetFrequency: return &kSet;
    case CRadiostationRequestThread::ReadState: return &kState;
    default: return nullptr;
  }
}

}  // namespace

void CFrequencyRequests::OnFrequencyChangeRequest(const foundation::USER_REQUEST_MSG& request) {
  if (request.property.isStation == 0) return;
  const std::string station(foundation::fieldText(request.property.stationId));
  if (foundation::Radiostation_IsFreqChange(station) == 0) return;
  m_DialogQueue.Post(foundation::GUI_FREQUENCY_DIALOG, static_cast<std::uint32_t>(station.size() + 1), station.c_str());
}

void CFrequencyRequests::StartRadiostationFreqChange(const foundation::RADIOSTATION_REQUEST_MSG& record) {
  CRadiostationRequestThread::Start(CRadiostationRequestThread::SetFrequency,
                                    std::string(foundation::fieldText(record.szStationId)),
                                    std::string(foundation::fieldText(record.szText)), m_LinkQueue);
}

// Three seconds after start-up every station whose frequency may be changed is asked for its frequency; the
// request threads run on their own and answer through the link queue.
void CFrequencyRequests::OnStartRadiostationFreqRequest(CMyTimer&) {
  for (const std::string& station : foundation::Radiostation_GetAllowed())
    if (foundation::Radiostation_IsFreqChange(station) != 0)
      CRadiostationRequestThread::Start(CRadiostationRequestThread::ReadFrequency, station, "", m_LinkQueue);
}

void CFrequencyRequests::OnRadiostationRequestResult(const foundation::RADIOSTATION_REQUEST_MSG& record) {
  OnRadiostationResult(record, true);
}

void CFrequencyRequests::OnRadiostationFreqChangedOnHost(const foundation::RADIOSTATION_REQUEST_MSG& record) {
  OnRadiostationResult(record, false);
}

void CFrequencyRequests::OnRadiostationResult(const foundation::RADIOSTATION_REQUEST_MSG& record, bool announce) {
  const RequestTexts* texts = TextsOf(record.kind);
  if (texts == nullptr) return;
  const std::string station(foundation::fieldText(record.szStationId));
  const std::string description = foundation::Radiostation_GetDescription(station);
  const std::string now = foundation::GetCurrentTimeString();
  if (record.result < 0) {
    PostInfoString(m_DialogQueue, texts->failure, now, description);
    CTRACE(0, "{}{}):{}", texts->failureTrace, description, record.result);
    return;
  }
  if (record.kind == CRadiostationRequestThread::ReadState) {
    PostInfoString(m_DialogQueue, texts->success, now, description);
    return;
  }
  PostInfoString(m_DialogQueue, texts->success, now, description, std::string(foundation::fieldText(record.szText)));
  if (announce) m_Notify.NotifyQueue().Post(foundation::NOTIFY_FREQ_CHANGED, sizeof record, &record);
  foundation::Radiostation_SetFreq(station, std::bit_cast<float>(record.result));
  m_DialogQueue.Post(foundation::RADIOSTATION_FREQ_RESULT, sizeof record, &record);
}

}  // namespace engine
