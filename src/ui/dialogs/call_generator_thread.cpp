/*
 * Alternates between a call phase and a pause phase on a single one-shot timer. The constructor
 * filters the address list and arms the timer; each expiry posts start or stop records to the
 * target queue, flips m_bInCall and arms the next phase. The entry chosen at the start is
 * remembered, so the stop goes to the same addresses. The destructor ends the timer before it
 * reads that state.
 */
#include "ui/dialogs/call_generator_thread.h"

#include "foundation/config_text.h"
#include "foundation/device_records.h"
#include "foundation/info_message.h"
#include "foundation/message_codes.h"
#include "foundation/record_text.h"
#include "foundation/time_stamp.h"
#include "platform/trace.h"

namespace ui {

namespace {

using foundation::config_text::SplitDropEmpty;

constexpr foundation::InfoText<int, std::string> kCallText{"Вызов номер:{}\tАдрес:{}\n"};

/// The entries of the list that name at least one address.
std::vector<std::string> CallableEntries(const std::string& list) {
  // "101:102;:;103" leaves "101:102" and "103": the middle entry has only a separator and would be
  // a call to nobody.
  std::vector<std::string> entries = SplitDropEmpty(list, ';');
  std::erase_if(entries, [](const std::string& entry) { return SplitDropEmpty(entry, ':').empty(); });
  return entries;
}

}  // namespace

CCallGeneratorThread::CCallGeneratorThread(const std::string& addressList, int callTimeMs, int pauseTimeMs,
                                           std::chrono::milliseconds firstCallDelay, foundation::Queue* target,
                                           platform::TimerService& timers, platform::RandomSource& random)
    : CMyThread("Call Generator thread"),
      m_callTime(callTimeMs),
      m_pauseTime(pauseTimeMs),
      m_addressList(addressList),
      m_target(target),
      m_random(random),
      m_entries(CallableEntries(addressList)),
      m_timer(std::make_unique<platform::Timer>(timers, [this](platform::Timer& timer) { OnCallTimer(timer); })) {
  SetThreadPriority(-2);
  // An empty list must leave the timer unarmed: OnCallTimer would otherwise draw from 0 to -1 and
  // index an empty vector.
  if (m_entries.empty())
    CTRACE(2, "Call generator: the address list \"{}\" has no entry; no call is placed", addressList);
  else
    m_timer->startOnce(firstCallDelay);
  Resume();
}

CCallGeneratorThread::~CCallGeneratorThread() {
  // Destroying the timer waits for a step under way; afterwards nothing else touches the call state.
  m_timer.reset();
  // m_currentEntry still names the entry whose call is up, so its addresses get the stop.
  if (m_bInCall) postEntry(foundation::GENERATOR_CALL_STOP);
  if (!IsTerminated()) Stop();
}

void CCallGeneratorThread::postEntry(std::uint32_t code) const {
  if (m_target == nullptr) return;
  // Each address gets a record of its own; when one cannot be queued, the remaining ones are still
  // tried.
  for (const std::string& address : SplitDropEmpty(m_entries[m_currentEntry], ':')) {
    foundation::ADDRESS_MSG record{};
    foundation::copyText(record.szAddress, address);
    foundation::GetTimeStamp(&record.stamp);
    if (!m_target->Post(code, sizeof record, &record))
      CTRACE(2, "Call generator: the request {:#06x} for {} could not be queued", code, address);
  }
}

// Every expiry ends its phase: a call is released and the pause begins, or a pause ends and a call begins.
void CCallGeneratorThread::OnCallTimer(platform::Timer& timer) {
  timer.stop();
  if (m_bInCall) {
    postEntry(foundation::GENERATOR_CALL_STOP);
    m_bInCall = false;
    timer.startOnce(m_pauseTime);
    return;
  }
  // The upper bound is the last index: three entries give a draw from 0 to 2. The result stays in
  // m_currentEntry for the matching stop.
  m_currentEntry = static_cast<std::size_t>(platform::RandomBetween(m_random, 0, static_cast<int>(m_entries.size()) - 1));
  postEntry(foundation::GENERATOR_CALL_START);
  ++m_callCount;
  if (m_target != nullptr) foundation::PostInfoString(*m_target, kCallText, m_callCount, m_addressList);
  m_bInCall = true;
  // The random hold is drawn anew for each call, from 2000 to 20000 ms; a nonzero call time is
  // used as it is.
  const auto hold = m_callTime.count() != 0
                        ? m_callTime
                        : std::chrono::milliseconds(platform::RandomBetween(m_random, kRandomCallMinMs, kRandomCallMaxMs));
  timer.startOnce(hold);
}

}  // namespace ui
