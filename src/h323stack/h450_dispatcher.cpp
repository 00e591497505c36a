/*
 * Routes the ROS components of one call between its service handlers and the wire.
 * HandleSignalApdus passes each list element to HandleApdu, which decodes it and gives the
 * components in order to dispatch. Invokes find their handler through m_opcodes, while replies,
 * attachments and timers go over m_handlers. Both hold plain pointers that a handler's destructor
 * withdraws, so the dispatcher must outlive its handlers.
 */
#include "h323stack/h450_dispatcher.h"

#include "platform/trace.h"

#include <algorithm>

namespace h323 {

H450Handler::~H450Handler() { m_dispatcher.untrack(*this); }

// Starting again overwrites the running deadline. It is stored before the sender is told, so a
// NextDeadline call made from that notification already sees it.
void H450Handler::StartTimer(Clock::duration after) {
  m_deadline = m_dispatcher.Now() + after;
  m_dispatcher.timerStarted();
}

void H450Handler::StopTimer() { m_deadline.reset(); }

H450Dispatcher::H450Dispatcher(H450Sender& sender, NowFunction now) : m_sender(sender), m_now(std::move(now)) {}

void H450Dispatcher::AddOpCode(int64_t opcode, H450Handler& handler) {
  // A replaced handler loses this operation but stays in m_handlers, so replies to its own invokes
  // still reach it.
  m_opcodes[opcode] = &handler;
  track(handler);
}

void H450Dispatcher::RemoveHandler(const H450Handler& handler) { untrack(handler); }

void H450Dispatcher::track(H450Handler& handler) {
  // A handler serving several operations is listed once; listed twice, it would attach its
  // components twice to one message.
  if (std::find(m_handlers.begin(), m_handlers.end(), &handler) == m_handlers.end()) m_handlers.push_back(&handler);
}

void H450Dispatcher::untrack(const H450Handler& handler) {
  std::erase_if(m_opcodes, [&](const auto& entry) { return entry.second == &handler; });
  std::erase(m_handlers, &handler);
}

template <class Offer>
bool H450Dispatcher::offerEach(const Offer& offer) {
  // A copy: a handler may replace or remove handlers while it runs; one removed meanwhile is skipped.
  const std::vector<H450Handler*> handlers = m_handlers;
  // Membership is checked before the pointer is used, because an earlier handler may have
  // destroyed this one.
  for (H450Handler* handler : handlers)
    if (std::find(m_handlers.begin(), m_handlers.end(), handler) != m_handlers.end() && offer(*handler)) return true;
  return false;
}

int64_t H450Dispatcher::GetNextInvokeId() {
  int64_t last = m_lastInvokeId.load();
  int64_t next = 0;
  // 65534 gives 65535, and 65535 gives 1. When another thread took the id first, the failed
  // exchange reloads `last` and the next id is worked out again.
  do next = last >= 65535 ? 1 : last + 1;
  while (!m_lastInvokeId.compare_exchange_weak(last, next));
  return next;
}

bool H450Dispatcher::HandleApdu(std::span<const uint8_t> apdu) {
  std::vector<RosComponent> components;
  std::string error;
  if (!decodeH450(apdu, components, &error)) {
    CTRACE(2, "H4501\tMalformed supplementary service APDU ignored: {}", error);
    return false;
  }
  for (const RosComponent& component : components) dispatch(component);
  return true;
}

void H450Dispatcher::HandleSignalApdus(const AsnValue& uuPdu) {
  const AsnValue* list = uuPdu.find("h4501SupplementaryService");
  if (!list) return;
  // The result is ignored on purpose of order: a malformed element does not keep the later ones
  // from being handled.
  for (size_t i = 0; i < list->size(); ++i) HandleApdu((*list)[i].octets());
}

void H450Dispatcher::dispatch(const RosComponent& component) {
  using Kind = RosComponent::Kind;
  switch (component.kind) {
    case Kind::Invoke: {
      const auto it = m_opcodes.find(component.code);
      if (it == m_opcodes.end()) {
        CTRACE(2, "H4501\tInvoke {} of unknown operation {} rejected", component.invokeId, component.code);
        Send({RosComponent::reject(component.invokeId, "invoke", kRejectUnrecognizedOperation)});
      } else if (!it->second->OnReceivedInvoke(component)) {
        CTRACE(2, "H4501\tInvoke {} of operation {} with a malformed argument rejected", component.invokeId, component.code);
        Send({RosComponent::reject(component.invokeId, "invoke", kRejectMistypedArgument)});
      }
      return;
    }
    case Kind::ReturnResult:
    case Kind::ReturnError: {
      const bool result = component.kind == Kind::ReturnResult;
      // Replies are not looked up by operation code, since a result without contents decodes with
      // code 0; the handlers match the invoke id instead.
      if (offerEach([&](H450Handler& handler) {
            return result ? handler.OnReceivedReturnResult(component) : handler.OnReceivedReturnError(component);
          }))
        return;
      CTRACE(2, "H4501\t{} for unknown invoke {} rejected", result ? "Result" : "Error", component.invokeId);
      Send({RosComponent::reject(component.invokeId, result ? "returnResult" : "returnError", kRejectUnrecognizedInvocation)});
      return;
    }
    case Kind::Reject: {
      // An unclaimed reject is only traced. Answering it with another reject could keep two
      // endpoints rejecting each other without end.
      if (offerEach([&](H450Handler& handler) { return handler.OnReceivedReject(component); })) return;
      CTRACE(3, "H4501\tReject {} {} for invoke {} ignored", component.problemKind, component.code, component.invokeId);
      return;
    }
  }
}

void H450Dispatcher::Send(std::vector<RosComponent> components) {
  if (!components.empty()) m_sender.sendServiceApdu(std::move(components));
}

std::vector<RosComponent> H450Dispatcher::Attach(H450Message message) {
  std::vector<RosComponent> components;
  // This walks m_handlers itself and not a copy, so an Attach hook must not add or remove
  // handlers.
  for (H450Handler* handler : m_handlers) {
    switch (message) {
      case H450Message::Setup: handler->AttachToSetup(components); break;
      case H450Message::Alerting: handler->AttachToAlerting(components); break;
      case H450Message::Connect: handler->AttachToConnect(components); break;
      case H450Message::ReleaseComplete: handler->AttachToReleaseComplete(components); break;
    }
  }
  return components;
}

H450Dispatcher::Clock::time_point H450Dispatcher::NextDeadline() const {
  auto earliest = Clock::time_point::max();
  for (const H450Handler* handler : m_handlers)
    if (auto deadline = handler->TimerDeadline(); deadline && *deadline < earliest) earliest = *deadline;
  return earliest;
}

void H450Dispatcher::ExpireTimers() {
  const auto now = Now();
  offerEach([now](H450Handler& handler) {
    const auto deadline = handler.TimerDeadline();
    if (!deadline || *deadline > now) return false;
    // Stopping comes first so that OnTimerExpired can start the timer again; the other way round,
    // the new deadline would be wiped. Returning false lets the remaining handlers have their
    // turn.
    handler.StopTimer();
    handler.OnTimerExpired();
    return false;
  });
}

}  // namespace h323
