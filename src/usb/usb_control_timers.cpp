// The control thread's statistics timer, which posts the traffic counts with their rates every second, and
// the carrier-test generator, which imitates busy reports and failing line modules for tests.
#include "usb/usb_control_thread.h"

#include "foundation/message_codes.h"
#include "foundation/time_stamp.h"

#include "platform/trace.h"

namespace usb {

namespace {

double Seconds(platform::Clock::duration duration) {
  return std::chrono::duration<double>(duration).count();
}

}  // namespace

void CUsbControlThread::StartStatistics() {
  {
    std::lock_guard lock(m_statisticsLock);
    m_statisticStart = m_lastStatisticTick = m_timers.clock().now();
    m_statistics.averageStart = foundation::NowMicroseconds();
  }
  m_statisticTimer->startPeriodic(kStatisticPeriod);
}

// Runs on the timer thread: the record is the statistics lock's, and posting is safe from any thread.
void CUsbControlThread::OnStatisticTimer() {
  foundation::USB_STATISTIC_MSG record;
  {
    std::lock_guard lock(m_statisticsLock);
    const auto now = m_timers.clock().now();
    UpdateStatisticRates(m_statistics, m_statisticBaselines, Seconds(now - m_lastStatisticTick),
                         Seconds(now - m_statisticStart));
    m_lastStatisticTick = now;
    record = m_statistics;
  }
  PostLink(foundation::USB_STATISTIC, sizeof record, &record);
}

void CUsbControlThread::StartCarrierTest(std::uint32_t intervalMs) {
  // An interval of 0 would spin the timer thread; one millisecond is the shortest that runs.
  m_generatorTimer->startPeriodic(std::chrono::milliseconds(std::max<std::uint32_t>(intervalMs, 1)));
}

void CUsbControlThread::OnCarrierTestStart(const foundation::INTERFACE_CHANNEL_MSG& record) {
  m_generatorChannel = static_cast<int>(record.channel);
  StartCarrierTest(record.event);
}

void CUsbControlThread::OnLineFree(const foundation::INTERFACE_CHANNEL_MSG& record) {
  m_generatorTimer->stop();
  m_generatorTicksDue = 0;
  if (m_generatorChannel == kCarrierAllChannels) {
    for (const int channel : kCarrierTestChannels)
      ProcessMsgEx(CarrierFreeText(channel));
  } else if (m_generatorChannel != kCarrierStatusSequence) {
    ProcessMsgEx(CarrierFreeText(m_generatorChannel));
  }
  m_generatorChannel = static_cast<int>(record.channel);
}

void CUsbControlThread::OnCarrierDetectGeneratorTimer() {
  CTRACE(5, "Enter - OnCarrierDetectGeneratorTimer");
  if (m_generatorChannel == kCarrierStatusSequence) {
    ProcessMsgEx(CarrierStatusText(NextCarrierStep()));
  } else if (m_generatorChannel == kCarrierAllChannels) {
    for (const int channel : kCarrierTestChannels)
      ProcessMsgEx(CarrierBusyText(channel));
  } else {
    ProcessMsgEx(CarrierBusyText(m_generatorChannel));
  }
  CTRACE(5, "Exit - OnCarrierDetectGeneratorTimer");
}

}  // namespace usb
