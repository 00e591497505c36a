// engine/recording_control.h - CRecordingControl, the recording switch (function key 15) and the playback of
// the file the listening mixer records to (function key 17 starts it, key 18, the key's release or the stop
// timer end it).
//
// Threads: link thread only. The stop timer's notifier only posts the expiry to the link queue.
#pragma once

#include "engine/link_timers.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace foundation {
class CCallTokenQueue;
class Queue;
}  // namespace foundation

namespace engine {

class EndPointPort;
class UsbMonitorPort;

class CRecordingControl {
public:
  /// `usbMonitor` records and plays (none: nothing does); `endPoint` is the owner's slot of the endpoint,
  /// read at every playback; `establishedCalls` adds the current receive device to a recording while the
  /// operator talks. The end of a playback is posted to `linkQueue` as USER_STOP_RECORDED_FILE; the stop
  /// timer runs on `timers` and hands its expiry to `postExpiry`.
  CRecordingControl(UsbMonitorPort* usbMonitor, const std::unique_ptr<EndPointPort>& endPoint,
                    const foundation::CCallTokenQueue& establishedCalls, foundation::Queue& linkQueue,
                    platform::TimerService& timers, CLinkTimer::PostExpiry postExpiry);
  CRecordingControl(const CRecordingControl&) = delete;
  CRecordingControl& operator=(const CRecordingControl&) = delete;

  /// Makes the stop timer; the link thread, at its start.
  void CreateTimer();
  /// Drops the stop timer; the link thread, at its exit.
  void DeleteTimer();
  /// The stop timer for its notifier; nullptr for any other notifier.
  std::optional<CLinkTimer>* FixedTimer(LinkTimerNotifier notifier);

  /// On: sets the recording flag of every allowed station's receive device and, during a call, of the
  /// current receive device. Off: clears it on the devices the last "on" set.
  void SwitchRecording(bool on);
  /// On: plays the recorded file on the current receive device and stops it once its playing time is
  /// over; a missing or unplayable file ends the playback at once. Off: stops the playback.
  void PlayRecordedFile(bool on);
  /// The stop timer's expiry.
  void OnStopPlayRecordedFile();

  /// How long the playback of a recording runs: its length, at most 300 s, plus 100 ms; -1 for a rate
  /// below 1000 Hz or samples narrower than 8 bits, which are not played.
  static std::int64_t RecordedFilePlayingTimeMs(std::int64_t sampleRate, std::int64_t bitsPerSample,
                                                std::int64_t dataBytes);

private:
  void PostStop();

  UsbMonitorPort* m_UsbMonitor;
  const std::unique_ptr<EndPointPort>& m_EndPoint;
  const foundation::CCallTokenQueue& m_EstablishedCalls;
  foundation::Queue& m_LinkQueue;
  platform::TimerService& m_Timers;
  CLinkTimer::PostExpiry m_PostExpiry;

  std::optional<CLinkTimer> m_StopPlayRecordedFileTimer;
  /// The devices whose recording flag the last "on" set, for the "off" to clear.
  std::vector<std::string> m_RecordingDevices;
};

}  // namespace engine
