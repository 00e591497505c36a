// engine/frequency_requests.h - CFrequencyRequests, the radio stations' frequency requests: opening the
// frequency dialog, starting the tuning and read-out requests, and taking their results and other
// terminals' changes (journal line, stored frequency, announcement, call buttons).
//
// Threads: link thread only. It keeps no state of its own; the request threads it starts answer through the
// link queue.
#pragma once

namespace foundation {
class Queue;
struct RADIOSTATION_REQUEST_MSG;
struct USER_REQUEST_MSG;
}  // namespace foundation

namespace engine {

class CMyTimer;
class NotifyPort;

class CFrequencyRequests {
public:
  /// The request threads answer by `linkQueue`; the dialog, the journal lines and the call buttons' results
  /// go to the main window by `dialogQueue`; a change made here is announced to other terminals by `notify`.
  CFrequencyRequests(foundation::Queue& linkQueue, foundation::Queue& dialogQueue, NotifyPort& notify)
      : m_LinkQueue(linkQueue), m_DialogQueue(dialogQueue), m_Notify(notify) {}
  CFrequencyRequests(const CFrequencyRequests&) = delete;
  CFrequencyRequests& operator=(const CFrequencyRequests&) = delete;

  /// Opens the frequency dialog for a station button whose station allows frequency changes.
  void OnFrequencyChangeRequest(const foundation::USER_REQUEST_MSG& request);
  /// Starts the tuning request the frequency dialog asks for.
  void StartRadiostationFreqChange(const foundation::RADIOSTATION_REQUEST_MSG& record);
  /// The result of a request of this terminal, announced to the others when it changed the frequency.
  void OnRadiostationRequestResult(const foundation::RADIOSTATION_REQUEST_MSG& record);
  /// A frequency another terminal changed.
  void OnRadiostationFreqChangedOnHost(const foundation::RADIOSTATION_REQUEST_MSG& record);
  /// The start-up timer's expiry: asks every station whose frequency may be changed for its frequency.
  void OnStartRadiostationFreqRequest(CMyTimer& timer);

private:
  void OnRadiostationResult(const foundation::RADIOSTATION_REQUEST_MSG& record, bool announce);

  foundation::Queue& m_LinkQueue;
  foundation::Queue& m_DialogQueue;
  NotifyPort& m_Notify;
};

}  // namespace engine
