// engine/link_thread.cpp - The engine object: construction, the web set-up's initialisation, the thread's
// start, message hook and exit, and the engine's timers.
#include "engine/link_thread.h"

#include "engine/end_reasons.h"
#include "engine/journal.h"

#include "foundation/globals.h"
#include "foundation/host_address.h"
#include "foundation/message_codes.h"
#include "foundation/reg_flush_thread.h"
#include "foundation/time_stamp.h"
#include "platform/trace.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <chrono>

namespace engine {

using namespace std::chrono_literals;

// Assembles the engine out of its parts, runs its message loop on one thread and routes timer
// expiries to the part that owns them. The constructor hands the parts references and callbacks
// into this object, and Run then does the thread's own set-up and reads the mailbox until a quit
// message. Expiries of the fixed timers are posted to the link queue by PostTimerExpiry, and
// OnTimerExpired later decides whether one still counts. This pointer leads to the current engine:
// the constructor sets it and the destructor withdraws it.
std::atomic<CLinkThread*> g_pLinkThread{nullptr};

namespace {

/// ReleaseRadiostationPair's group of a station's control channel.
constexpr int kControlGroup = 3;

/// The report of a button whose press only selected something: its connection is released, for the
/// engine's own reason.
std::function<void(const foundation::USER_REQUEST_MSG&)> ReleasePressedButton(CLinkThread& engine) {
  // The callback holds the engine by reference and is stored inside the engine's own parts, so it
  // must not be copied anywhere that outlives the engine. The address is left empty because the
  // request identifies what is released.
  return [&engine](const foundation::USER_REQUEST_MSG& request) {
    engine.Connection_NotifyReleased({}, &request, kEngineReport, 1, 0);
  };
}

}  // namespace

// Members are initialised in the order the class declares them, whatever the order written here.
// Several parts receive references to parts listed further down, for example m_RadioGroups takes
// m_OneShots and m_TestModeLine, so a part's constructor may store such a reference but must not
// use it yet.
CLinkThread::CLinkThread(LinkThreadContext context)
    : m_Ports{context.mainWindow, context.linkQueue, context.dialogQueue, context.usbMonitor, context.notify,
              context.config},
      m_Routes(context.usbMonitor),
      m_StationBoard(context.usbMonitor, context.dialogQueue),
      m_ToneSignals(context.usbMonitor, m_EndPoint, m_CallSets.Established(), context.timers,
                    [this](LinkTimerNotifier expired, std::uint32_t run) { PostTimerExpiry(expired, run); }),
      m_FrequencyRequests(context.linkQueue, context.dialogQueue, context.notify),
      m_RadioGroups(context.mainWindow, context.usbMonitor, context.linkQueue, context.dialogQueue, m_CallSets,
                    m_OneShots, m_TestModeLine,
                    [this](int pressed, const std::string& station) {
                      // m_StationPtt itself takes m_RadioGroups, so the two depend on each other.
                      // Going through `this` looks the member up at the time of the call, which
                      // must therefore come after construction has finished.
                      return m_StationPtt.Radiostation_Ptt(pressed, station);
                    },
                    [this](int press, int channel, const std::string& device) {
                      // Any non-zero `press` counts as a press, and 0 is the release.
                      return press != 0 ? m_StationPtt.SendChannelPress(channel, device)
                                        : m_StationPtt.SendChannelRelease(channel, device);
                    }),
      m_SpeechDeviceModes(context.mainWindow, context.usbMonitor, context.dialogQueue, m_EndPoint, m_CallSets,
                          m_Routes, [this](int pressed, const std::string& station) {
                            return m_StationPtt.Radiostation_Ptt(pressed, station);
                          }),
      m_CallBack(context.dialogQueue, context.notify, context.usbMonitor, m_ToneSignals, m_CallSets,
                 ReleasePressedButton(*this)),
      m_Forwarding(context.config, context.dialogQueue, context.notify, m_EndPoint, m_ToneSignals,
                   ReleasePressedButton(*this)),
      m_ExternalLines(context.mainWindow, context.dialogQueue, context.notify, context.usbMonitor, m_EndPoint,
                      m_CallSets, m_OneShots, m_CallBack,
                      [this](bool clear) { clear ? EstablishedCall_FirstClear() : EstablishedCall_FirstHold(); },
                      [this](int channel, const std::string& device) {
                        return m_StationPtt.SendChannelRelease(channel, device);
                      }),
      m_RoomCalls(context.mainWindow, context.dialogQueue, m_EndPoint, m_ToneSignals, m_Marks,
                  [this](const foundation::USER_REQUEST_MSG& request, const ConnectionBeginOptions& options) {
                    return Connection_Begin(request, options);
                  },
                  [this](const std::string& address) {
                    Connection_NotifyReleased(address, nullptr, kEngineReport, 0, 0);
                  },
                  [this](bool clear) { clear ? EstablishedCall_FirstClear() : EstablishedCall_FirstHold(); }),
      m_Hunting(context.linkQueue, context.dialogQueue, m_EndPoint, m_ToneSignals, m_CallSets, m_CallBack, m_RoomCalls,
                [this](const foundation::USER_REQUEST_MSG& request, const ConnectionBeginOptions& options) {
                  return Connection_Begin(request, options);
                },
                ReleasePressedButton(*this),
                [this](const std::string& token) {
                  // The ring-in check comes second, so that it judges the offers with this call
                  // already cleared.
                  ClearCallByToken(token);
                  StopRingInWithoutOffers();
                }),
      m_TestModeLine(context.dialogQueue),
      m_LoadStatistics(platform::statisticsStore()),
      m_StationPtt(
          context.usbMonitor, context.notify, context.dialogQueue, m_EndPoint, m_CallSets, m_Routes, m_LoadStatistics,
          m_RadioGroups, m_TestModeLine,
          [this](const std::string& pair, const std::string& station) {
            ReleaseRadiostationPair(pair, station, kControlGroup);
          },
          [this](const std::string& address, bool keyed) {
            // Keying is reported as an established connection and unkeying as a released one. The
            // release carries reason 0 and the flags 1, 0, unlike the engine's own releases above,
            // which give kEngineReport.
            keyed ? PostEngineEstablished(address, nullptr) : Connection_NotifyReleased(address, nullptr, 0, 1, 0);
          }),
      m_Recording(context.usbMonitor, m_EndPoint, m_CallSets.Established(), context.linkQueue, context.timers,
                  [this](LinkTimerNotifier expired, std::uint32_t run) { PostTimerExpiry(expired, run); }),
      m_OneShots(context.timers, context.linkQueue),
      m_RegFlushThread(std::make_shared<foundation::CRegFlushThread>(context.timers)),
      m_Housekeeping(context.config, context.timers, context.linkQueue, context.dialogQueue, context.notify,
                     m_OneShots, m_LoadStatistics, m_TestModeLine, context.watchdogTimers,
                     context.terminate ? std::move(context.terminate) : [](int code) { TerminateProcess(code); }) {
  // Published after the member initialisers have run, with release order, so a thread that loads
  // the pointer with acquire order sees those members built. The end point is made further down
  // and is not covered by this.
  g_pLinkThread.store(this, std::memory_order_release);
  SetEngineAvailable(true);
  // The registered pointer is a plain one and does not keep the flush thread alive, which is why
  // the destructor withdraws it before the members go.
  foundation::SetRegistryFlushThread(m_RegFlushThread.get());
  // Without a factory the end point stays empty, and Initialise then returns 0. The parts were
  // given m_EndPoint before this assignment, so they need to hold it by reference: a copy taken in
  // a constructor would stay empty.
  if (context.makeEndPoint) m_EndPoint = context.makeEndPoint();
  m_LoadStatistics.InitLoadStatistics();
}

// The thread is stopped first because its handlers take timers from m_OneShots and use the other
// parts. Clearing the table here also covers the one-shot timers that ExitInstance leaves, as that
// removes the external-line ones.
CLinkThread::~CLinkThread() {
  StopThread();
  m_OneShots.Clear();
  foundation::SetRegistryFlushThread(nullptr);
  SetEngineAvailable(false);
  CLinkThread* self = this;
  // Clears the pointer if it still names this engine; one that another engine has stored since is
  // left alone. The call needs the local `self` because it overwrites its expected value when the
  // comparison fails.
  g_pLinkThread.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
}

void CLinkThread::CreateThread() { StartSuspended("LinkThread", [this] { Run(); }); }

// InitInstance runs here, on the new thread, before the first message is read. After each wake-up
// the mailbox is drained completely before the thread waits again.
void CLinkThread::Run() {
  platform::trace::setThreadName("LinkThread");
  InitInstance();
  platform::Mailbox& box = Mailbox();
  for (;;) {
    // The hour is just an upper limit for one wait. A timeout does no work and goes back to
    // waiting, so nothing periodic may rely on this loop.
    if (!box.wait(1h)) continue;
    while (auto msg = box.peek()) {
      if (msg->message == platform::kQuitMessage) {
        // The hook runs ExitInstance before the loop ends. Messages queued behind the quit message
        // are not handled.
        PreTranslateMessage(*msg);
        return;
      }
      PreTranslateMessage(*msg);
    }
  }
}

// Applies the stored parameters and, when a page is given, also adds their fields to it; with a
// null page the settings take effect all the same. The result is that of InitEndPoint, or 0 when
// there is no end point.
int CLinkThread::Initialise(const platform::Config& parameters, WebFormPort* page) {
  // The call-state refresh changes call bookkeeping, which belongs to the link thread: ask it there.
  PostToLink(foundation::REFRESH_CALL_STATE);
  // After five seconds this expiry goes through the one-shot branch of OnTimerExpired to
  // OnClearOnlyAbsentConnection.
  m_OneShots.AddOneShotTimer(std::make_unique<CMyTimer>(LinkTimerNotifier::OnClearOnlyAbsentConnection), 5000ms);

  const bool testMode = parameters.getBoolean("Terminal Test Mode", false);
  foundation::g_bTerminalTestMode.store(testMode ? 1 : 0);
  if (page) page->AddBooleanField("Terminal Test Mode", "Тестовый режим работы терминала ВКЛ/ВЫКЛ:", testMode);
  // The serial port and the two imitation switches are read, stored and shown in test mode alone.
  if (testMode) {
    m_TestModeLine.OpenTestSerialPort(parameters, page);
    const bool ggs = parameters.getBoolean("GGSImitation Enable", false);
    foundation::g_bGgsImitation.store(ggs ? 1 : 0);
    if (page) page->AddBooleanField("GGSImitation Enable", "Режим имитации отказа модулей ГГС:", ggs);
    const bool bsr = parameters.getBoolean("BSRImitation Enable", false);
    foundation::g_bBsrImitation.store(bsr ? 1 : 0);
    if (page) page->AddBooleanField("BSRImitation Enable", "Режим имитации отказа модулей БСР:", bsr);
  }

  // Entries are numbered from 1 and empty ones are skipped, so the list may be shorter than the
  // stored size. With size 3 and entries "a", "" and "b", two gateways are kept and the trace text
  // is "a;b;".
  std::vector<std::string> gateways;
  std::string text;
  const platform::Config route(m_Ports.config, "GgsGatewayRoute");
  const int count = route.getInteger("GgsGatewayRoute Array Size", 0);
  for (int i = 1; i <= count; ++i) {
    std::string gateway = route.getString(fmt::format("GgsGatewayRoute {}", i), "");
    if (gateway.empty()) continue;
    text += gateway + ";";
    // The move has to follow the append to `text`, since the string's content is unspecified
    // afterwards.
    gateways.push_back(std::move(gateway));
  }
  SetGgsGateways(std::move(gateways));
  CTRACE(0, "Адреса используемых шлюзов ГГС: {}", text);

  return m_EndPoint ? m_EndPoint->InitEndPoint() : 0;
}

// Forwarding starts switched off, whatever an earlier run left in the store. The fixed timers are
// created before housekeeping starts. The result is always true and Run does not look at it.
bool CLinkThread::InitInstance() {
  m_Ports.config.setInteger("RunTime", "LocalForwardingEnable", 0);
  m_Ports.config.setString("RunTime", "LocalForwardingNumber", "");
  m_Ports.config.setBoolean("EndPointParameters", "RemoteForwardingEnable", false);

  m_ToneSignals.CreateTimers();
  m_Recording.CreateTimer();
  m_Housekeeping.Start();

  CTRACE(5, "LinkThread ID:0x{:08X}", ThreadId());
  return true;
}

// True means the message was one of the two kinds known here. The wake message carries no work
// itself; it makes the thread read its link queue. Run ignores the result and recognises the quit
// message on its own.
bool CLinkThread::PreTranslateMessage(const platform::ThreadMessage& msg) {
  if (msg.message == foundation::QUEUE_WAKE_LINK) {
    DispatchLinkMessages();
    return true;
  }
  if (msg.message == platform::kQuitMessage) {
    ExitInstance();
    return true;
  }
  return false;
}

// Runs on the link thread as its last work. Housekeeping stops first because it was handed the
// one-shot timers and other parts, and the end point goes last because the tone signals and the
// recording were built with it.
int CLinkThread::ExitInstance() {
  CTRACE(5, "Enter - CLinkThread::ExitInstance()");
  m_Housekeeping.Stop();
  m_OneShots.DeleteExternalLineTimers();
  m_Recording.DeleteTimer();
  m_RegFlushThread->Stop();
  m_ToneSignals.DeleteCallSignalTimers();
  m_EndPoint.reset();
  CTRACE(5, "Exit - CLinkThread::ExitInstance()");
  return 0;
}

// Does its work only when both Tick and BeginSecond agree. The time is cut to whole seconds, so
// 12,999,999 microseconds gives 12, and EndSecond receives that same value even if the forwarding
// step runs into the next second.
void CLinkThread::Housekeeping() {
  if (!m_Housekeeping.Tick()) return;
  const std::int64_t nowSeconds = foundation::NowMicroseconds() / 1000000;
  if (!m_Housekeeping.BeginSecond(nowSeconds)) return;
  m_Forwarding.SyncRemoteForwarding(m_Housekeeping.TakeRemoteForwardingChange());
  m_Housekeeping.EndSecond(nowSeconds);
}

foundation::Queue& CLinkThread::RegFlushQueue() { return m_RegFlushThread->GetQueue(); }

std::string CLinkSettings::MakeChannelAddress(int channel, const std::string& device) {
  std::string address = fmt::format("{}*{}@", channel, device);
  if (const auto host = foundation::hostAddress()) {
    char dotted[INET_ADDRSTRLEN] = {};
    in_addr in{};
    // Copied without conversion, so hostAddress must deliver network byte order, which inet_ntop
    // expects.
    in.s_addr = *host;
    if (inet_ntop(AF_INET, &in, dotted, sizeof dotted) != nullptr) address += dotted;
  }
  return address;
}

// Returning a pointer to the optional keeps two cases apart: nullptr means the notifier has no
// fixed timer, while an empty optional means its timer does not exist at the moment.
std::optional<CLinkTimer>* CLinkThread::FixedTimer(LinkTimerNotifier notifier) {
  switch (notifier) {
    case LinkTimerNotifier::OnStopPlayRecordedFile: return m_Recording.FixedTimer(notifier);
    case LinkTimerNotifier::OnSwitchBlockedSoundAgain:
    case LinkTimerNotifier::OnBusySoundAgain:
    case LinkTimerNotifier::OnRingInSoundAgain:
    case LinkTimerNotifier::OnRingOutSoundAgain:
    case LinkTimerNotifier::OnRemoteHoldSoundAgain: return m_ToneSignals.FixedTimer(notifier);
    default: return nullptr;
  }
}

// Only queues a record, so the handler does not run inside the timer's callback. The closing 0 is
// the timer id that marks a fixed timer, and `run` lets OnTimerExpired recognise an outdated
// expiry.
void CLinkThread::PostTimerExpiry(LinkTimerNotifier notifier, std::uint32_t run) {
  const LINK_TIMER_MSG expiry{static_cast<std::uint32_t>(notifier), run, 0};
  m_Ports.linkQueue.Post(LINK_TIMER_EXPIRED, sizeof expiry, &expiry);
}

// Id 0 selects the fixed timers, which stay with their parts and are checked by run; any other id
// names a one-shot timer, which is taken out of m_OneShots.
void CLinkThread::OnTimerExpired(const LINK_TIMER_MSG& expiry) {
  const auto notifier = static_cast<LinkTimerNotifier>(expiry.notifier);
  if (expiry.timerId == 0) {
    // An expiry queued before its timer was stopped or started again belongs to a run that is over.
    const std::optional<CLinkTimer>* timer = FixedTimer(notifier);
    // If run 4 is queued and the timer is started again before the record is read, isCurrent(4)
    // fails and the record is dropped. A notifier without a fixed timer passes this test and ends
    // in the trace after the switch.
    if (timer != nullptr && (!timer->has_value() || !(*timer)->isCurrent(expiry.run))) {
      CTRACE(5, "LinkThread: expiry of a stopped timer {} dropped", expiry.notifier);
      return;
    }
    switch (notifier) {
      case LinkTimerNotifier::OnStopPlayRecordedFile: m_Recording.OnStopPlayRecordedFile(); return;
      case LinkTimerNotifier::OnSwitchBlockedSoundAgain: m_ToneSignals.OnSwitchBlockedSoundAgain(); return;
      case LinkTimerNotifier::OnBusySoundAgain: m_ToneSignals.OnBusySoundAgain(); return;
      case LinkTimerNotifier::OnRingInSoundAgain: m_ToneSignals.OnRingInSoundAgain(); return;
      case LinkTimerNotifier::OnRingOutSoundAgain: m_ToneSignals.OnRingOutSoundAgain(); return;
      case LinkTimerNotifier::OnRemoteHoldSoundAgain: m_ToneSignals.OnRemoteHoldSoundAgain(); return;
      default: break;
    }
    CTRACE(2, "LinkThread: expiry of unknown timer {} dropped", expiry.notifier);
    return;
  }
  // A one-shot timer: it leaves the table here and is released once its handler has run. A timer that
  // was stopped and removed while its expiry was queued is gone and nothing happens.
  std::unique_ptr<CMyTimer> timer = m_OneShots.Take(expiry.timerId, notifier);
  if (!timer) return;
  switch (notifier) {
    case LinkTimerNotifier::OnRefreshBusyState: OnRefreshBusyState(*timer); break;
    case LinkTimerNotifier::OnTransferTimeout:
      // The table yields the base type, so the transfer data is reached by a checked cast. A timer
      // of another type is released without any handler running.
      if (auto* transfer = dynamic_cast<CTransferTimeoutTimer*>(timer.get())) OnTransferTimeout(*transfer);
      break;
    case LinkTimerNotifier::OnStartRadiostationFreqRequest:
      m_FrequencyRequests.OnStartRadiostationFreqRequest(*timer);
      break;
    case LinkTimerNotifier::OnExternalLineFreeTimeout: m_ExternalLines.OnExternalLineFreeTimeout(*timer); break;
    case LinkTimerNotifier::OnClearOnlyAbsentConnection: OnClearOnlyAbsentConnection(*timer); break;
    case LinkTimerNotifier::OnRetranslationGroupBegin: m_RadioGroups.OnRetranslationGroupBegin(*timer); break;
    case LinkTimerNotifier::OnGkRequest: OnGkRequest(); break;
    case LinkTimerNotifier::OnExternalLineSendUserInput:
      // This handler receives ownership and may keep the timer. The handlers given `*timer` merely
      // borrow it and must not hold the reference after they return, because the timer is
      // destroyed at the end of this function.
      m_ExternalLines.OnExternalLineSendUserInput(std::move(timer));
      break;
    default: CTRACE(2, "LinkThread: expiry of unknown timer {} dropped", expiry.notifier); break;
  }
}

void CLinkThread::PostToWindow(std::uint32_t code, std::uint32_t size, const void* data) {
  m_Ports.dialogQueue.Post(code, size, data);
}

void CLinkThread::PostToNotify(std::uint32_t code, std::uint32_t size, const void* data) {
  m_Ports.notify.NotifyQueue().Post(code, size, data);
}

// Work on call bookkeeping should be sent this way when the caller may be on another thread, as
// Initialise does with its refresh request.
void CLinkThread::PostToLink(std::uint32_t code, std::uint32_t size, const void* data) {
  m_Ports.linkQueue.Post(code, size, data);
}

}  // namespace engine
