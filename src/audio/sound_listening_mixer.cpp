/*
 * Each tick sums one block from all sources and writes it to a ring and to the second buffer of
 * every open null listener. The ring separates this from the recording: the flush timer posts
 * LISTENING_MIXER_WRITE to the thread's own queue, ProcessMessages takes it, and WriteMixedBuffer
 * drains the ring into the file or ends the recording. StartRecordFile arms the timer and
 * CloseRecordFile stops it. The cookie given at the start is posted back when a recording cannot
 * start or reaches its time limit.
 */
#include "audio/sound_listening_mixer.h"

#include "audio/mix_pcm_samples.h"
#include "foundation/globals.h"
#include "foundation/message_codes.h"
#include "foundation/queue_consumer.h"
#include "platform/trace.h"

#include <algorithm>
#include <ctime>
#include <vector>

namespace audio {

namespace {

constexpr std::chrono::milliseconds kWaitSlice{10};
// 8000 mono samples a second of two bytes each.
constexpr int kBytesPerSecond = 16000;
constexpr int kSampleRate = 8000;

std::string localTimeName(std::chrono::system_clock::time_point at) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(at);
  // localtime_r fills this local structure, so threads naming files at once share no static
  // buffer. tm_mon counts from 0 and tm_year from 1900, hence the corrections below.
  std::tm local{};
  localtime_r(&seconds, &local);
  const auto millis =
      std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count() % 1000;
  return fmt::format("{:02}_{:02}_{:02}_{:03} {:02}_{:02}_{:04}", local.tm_hour, local.tm_min, local.tm_sec, millis,
                     local.tm_mday, local.tm_mon + 1, local.tm_year + 1900);
}

}  // namespace

CSoundListeningMixer::CSoundListeningMixer(ListeningMixerLinks links)
    : CMyThread("SoundListeningMixer"),
      m_links(std::move(links)),
      m_timers(m_links.timers ? *m_links.timers : platform::timerService()) {
  // The callback only posts a record and never takes the record lock, so CloseRecordFile can stop
  // the timer while holding that lock, and the file is written on the mixer's thread.
  m_flushTimer = std::make_unique<platform::Timer>(m_timers, [this](platform::Timer&) {
    CTRACE(5, "Enter - OnWriteMixedBuffer");
    GetQueue().Post(foundation::LISTENING_MIXER_WRITE);
    CTRACE(5, "Exit - OnWriteMixedBuffer");
  });
}

CSoundListeningMixer::~CSoundListeningMixer() {
  // The thread goes first: its exit path runs CloseRecordFile, which still uses m_flushTimer.
  Stop();
  m_ticker.reset();
  m_flushTimer.reset();
}

bool CSoundListeningMixer::InitInstance() {
  // Names this thread as the one to wake for queued records; QUEUE_WAKE_USB is the message
  // ProcessMessages looks for.
  GetQueue().SetTarget(GetThreadId(), nullptr, foundation::QUEUE_WAKE_USB);
  // The ticker wakes once a block, not every millisecond: a block's deadlines are the same either way.
  if (m_links.runTicker)
    m_ticker = std::make_unique<platform::PeriodicTicker>(
        "SoundListeningMixerTick", BlockPeriod(foundation::g_PcmPacketBytes.load()), [this] { OnTimer(); });
  m_running = true;
  CTRACE(5, "SoundListeningMixer ID:0x{:08X}", GetThreadId());
  return CMyThread::InitInstance();
}

int CSoundListeningMixer::Main() {
  if (InitInstance()) {
    SignalInitialised();
    do {
      // The wait is bounded so that a stop request is noticed even when no message arrives.
      if (WaitForMessages(kWaitSlice))
        ProcessMessages();
    } while (m_running && !IsStopRequested());
  }
  return ExitInstance();
}

int CSoundListeningMixer::ExitInstance() {
  // The ticker ends before the recording is closed, so the final flush takes in the last mixed
  // block.
  m_ticker.reset();
  // What was recorded so far is kept: the file is completed, not dropped with the thread.
  CloseRecordFile();
  GetQueue().SetTarget(0, nullptr, 0);
  return CMyThread::ExitInstance();
}

void CSoundListeningMixer::ProcessMessages() {
  while (const auto msg = TakeThreadMessage()) {
    // A stop or quit abandons the messages still waiting; audio left in the ring is still written
    // by ExitInstance.
    if (IsStopRequested() || msg->message == platform::kQuitMessage) {
      m_running = false;
      return;
    }
    if (msg->message == foundation::QUEUE_WAKE_USB) {
      foundation::ConsumeOne(GetQueue(), foundation::kUsbLines, &foundation::g_MyThreadRecordCount,
                             [this](foundation::LINK_MSG& record) {
                               if (record.code == foundation::LISTENING_MIXER_WRITE)
                                 WriteMixedBuffer();
                               else
                                 CTRACE(5, "Listening mixer: record {:08X} of {} bytes not handled", record.code,
                                        record.size);
                             });
    } else {
      CTRACE(5, "Поток микширования звукового прослушивания получил сообщение MSG={} wParam={} lParam={}",
             msg->message, msg->wParam, msg->lParam);
    }
  }
}

bool CSoundListeningMixer::AddListener(ListeningChannel& channel, ListenerKind kind) {
  auto first = std::make_shared<AudioBuffer>();
  auto second = std::make_shared<AudioBuffer>();
  std::lock_guard lock(m_listenerLock);
  Listeners& listeners = ListenersOf(kind);
  // The map and the channel share the same buffers. Adding a channel again under the same kind
  // replaces both of its buffers with empty ones.
  listeners.first[&channel] = first;
  listeners.second[&channel] = second;
  channel.SetFirstListeningBuffer(std::move(first));
  channel.SetSecondListeningBuffer(std::move(second));
  return true;
}

bool CSoundListeningMixer::RemoveListener(ListeningChannel& channel, ListenerKind kind) {
  std::lock_guard lock(m_listenerLock);
  Listeners& listeners = ListenersOf(kind);
  if (const auto it = listeners.first.find(&channel); it != listeners.first.end()) {
    // The pointer is cleared only if it is still the buffer handed out by this registration. A
    // channel since registered under the other kind keeps its newer buffers.
    if (channel.GetFirstListeningBuffer() == it->second)
      channel.SetFirstListeningBuffer(nullptr);
    listeners.first.erase(it);
  }
  if (const auto it = listeners.second.find(&channel); it != listeners.second.end()) {
    if (channel.GetSecondListeningBuffer() == it->second)
      channel.SetSecondListeningBuffer(nullptr);
    listeners.second.erase(it);
  }
  return true;
}

std::chrono::milliseconds CSoundListeningMixer::BlockPeriod(int blockBytes) {
  // The division drops fractions: 100 bytes play for 6.25 ms and give 6. Blocks under 16 bytes
  // would give 0 and are raised to 1.
  return std::chrono::milliseconds(std::max(blockBytes * 1000 / kBytesPerSecond, 1));
}

void CSoundListeningMixer::OnTimer() {
  const int blockBytes = foundation::g_PcmPacketBytes.load();
  const auto now = m_timers.clock().now();
  if (!m_statisticsStarted) {
    m_statisticsStarted = true;
    m_statisticsStart = now;
  }
  if (!m_links.sources)
    return;
  // Remembers the source being worked on for the exception trace; null there means the failure
  // came from outside the source loop.
  const MixSource* current = nullptr;
  try {
    // Both blocks keep their storage from tick to tick; the sum starts from silence each block.
    m_accumulation.assign(static_cast<size_t>(blockBytes / 2), 0);
    m_sourceBlock.resize(m_accumulation.size());
    // Holding the shared pointer keeps the list and its sources alive for this block even if the
    // owner replaces the list meanwhile.
    const std::shared_ptr<const MixSourceList> sources = m_links.sources();
    if (sources && !sources->empty()) {
      for (const auto& source : *sources) {
        current = source.get();
        if (!source->IsFramedMode())
          source->OnUsbPlaying();
        // A source that delivers nothing is skipped; otherwise the previous source's samples,
        // still in m_sourceBlock, would be added a second time.
        if (source->ReadMixedAudio(m_sourceBlock.data(), blockBytes) != 0)
          MixPcmSamples(m_accumulation.data(), m_sourceBlock.data(), blockBytes);
      }
      current = nullptr;
      // Written even when no source delivered, so a silent stretch takes up its real time in the
      // recording.
      m_mixRing.Write(m_accumulation.data(), blockBytes);
      m_mixedBytes += blockBytes;
      std::lock_guard lock(m_listenerLock);
      for (const auto& [channel, buffer] : m_nullListeners.second)
        if (channel->IsOpen())
          buffer->Write(m_accumulation.data(), blockBytes);
    }
  } catch (const std::exception& error) {
    CTRACE(0, "Exception: CSoundListeningMixer::OnTimer() pThread:{} m_dwSoundBlockSize:{} {}",
           static_cast<const void*>(current), blockBytes, error.what());
  }
  if (now - m_statisticsStart > std::chrono::milliseconds(1000)) {
    CTRACE(5, "MIXER\tMixed bytes on second:{}\tMixed block size:{}", m_mixedBytes, blockBytes);
    m_mixedBytes = 0;
    m_statisticsStart = now;
  }
}

void CSoundListeningMixer::StartRecordFile(uint32_t cookie) {
  // The lock is recursive because CloseRecordFile, called below, takes it again.
  std::lock_guard lock(m_recordLock);
  // The cookie is tested too, since CloseRecordFile drops the file but leaves the cookie set. The
  // recording replaced here gets no ended event.
  if (m_recordFile || m_recordingCookie != 0) {
    CloseRecordFile();
    m_recordingCookie = 0;
  }
  if (!m_links.sources) {
    CTRACE(2, "Listening mixer: nothing to record without sound devices");
    PostEnded(cookie);
    return;
  }
  m_recordFileName = MakeRecordFileName();
  m_recordFile = std::make_unique<CPcmToWavFile>(m_recordFileName, CPcmToWavFile::kPcmFormat);
  if (!m_recordFile->IsOpen()) {
    CloseRecordFile();
    PostEnded(cookie);
    return;
  }
  m_samplesWritten = 0;
  // The ring is not emptied at the start, so the first flush also writes whatever earlier mix it
  // still holds.
  m_flushTimer->startPeriodic(kFlushPeriod);
  // Stored only once the file is open; after a failed start the cookie stays 0.
  m_recordingCookie = cookie;
}

void CSoundListeningMixer::CloseRecordFile() {
  std::lock_guard lock(m_recordLock);
  m_flushTimer->stop();
  if (!m_recordFile)
    return;
  // The rest of the ring must be written before the file object goes. The cookie is left alone, as
  // WriteMixedBuffer still has to post it.
  FlushRing();
  m_recordFile.reset();
  // With the count back at 0, a flush request still queued after the close cannot pass the limit
  // test and post a second event; FlushRing then finds no file and returns.
  m_samplesWritten = 0;
}

void CSoundListeningMixer::WriteMixedBuffer() {
  std::lock_guard lock(m_recordLock);
  // Whole seconds are compared, so the test first holds at 301 s, that is 2408000 samples.
  if (m_samplesWritten / kSampleRate > kMaxRecordSeconds) {
    CloseRecordFile();
    PostEnded(m_recordingCookie);
    m_recordingCookie = 0;
    return;
  }
  FlushRing();
}

// Its callers, WriteMixedBuffer and CloseRecordFile, hold the record lock. The size is taken once,
// so a block the ticker adds meanwhile waits for the next flush.
void CSoundListeningMixer::FlushRing() {
  const int bytes = m_mixRing.GetSize();
  if (!m_recordFile || bytes == 0)
    return;
  // The extra sample leaves room for an odd byte count.
  std::vector<int16_t> block(static_cast<size_t>(bytes / 2 + 1));
  m_mixRing.Read(block.data(), bytes);
  FilterInfo info{m_recordProducer, block.data(), bytes, bytes};
  (*m_recordFile->GetReceiveHandler())(info, 0);
  m_samplesWritten += bytes / 2;
}

std::filesystem::path CSoundListeningMixer::MakeRecordFileName() const {
  const auto now = m_links.wallClock ? m_links.wallClock() : std::chrono::system_clock::now();
  const std::string stem = localTimeName(now);
  std::filesystem::path path = m_links.recordDirectory / (stem + ".wav");
  // Two recordings begun within one millisecond must not overwrite each other.
  std::error_code ignored;
  // The first name has no number; later attempts run from (2) to (99).
  for (int n = 2; std::filesystem::exists(path, ignored) && n < 100; ++n)
    path = m_links.recordDirectory / fmt::format("{} ({}).wav", stem, n);
  return path;
}

void CSoundListeningMixer::PostEnded(uint32_t cookie) {
  if (m_links.linkQueue)
    m_links.linkQueue->Post(foundation::LISTENING_MIXER_EVENT, sizeof cookie, &cookie);
}

bool CSoundListeningMixer::IsRecording() const {
  std::lock_guard lock(m_recordLock);
  return m_recordFile != nullptr;
}

std::filesystem::path CSoundListeningMixer::GetRecordFileName() const {
  std::lock_guard lock(m_recordLock);
  return m_recordFileName;
}

uint32_t CSoundListeningMixer::GetRecordingCookie() const {
  std::lock_guard lock(m_recordLock);
  return m_recordingCookie;
}

}  // namespace audio
