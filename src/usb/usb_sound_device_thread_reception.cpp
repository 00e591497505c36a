// What the sound thread takes in from a USB device: the framed stream and its switch to raw A-law, the frames
// by message id (audio, push-to-talk, line keys, line state) and the reports they give the link thread.
#include "usb/usb_sound_device_thread.h"

#include "audio/g711_codec.h"
#include "audio/pcm_sample.h"
#include "foundation/device_records.h"
#include "foundation/globals.h"
#include "foundation/message_codes.h"
#include "foundation/radiostation_cfg.h"
#include "foundation/record_text.h"
#include "foundation/time_stamp.h"
#include "platform/trace.h"

#include <algorithm>
#include <vector>

namespace usb {

namespace {

// One push-to-talk decision at a time among all sound threads, where the second operator is involved.
std::mutex g_pttLock;

constexpr std::uint32_t kLineKeyPress = 1;
constexpr std::uint32_t kLineKeyRelease = 2;

// Either of the two low bits is enough: 0x0001, 0x0002 and 0x0003 count as up, while 0x0000 and
// 0x0004 count as down.
bool isLineUp(std::uint16_t word) { return (word & 0x3) != 0; }

}  // namespace

// Takes one read of at most kMaxRead bytes and appends it to m_usbReader, then dispatches frames
// until no complete one is left. A frame cut by the end of a read stays in that reader and is
// finished by a later call.
void UsbSoundDeviceThread::ReadFramedStream(std::size_t waiting) {
  const std::size_t count = std::min(waiting, kMaxRead);
  m_readBuffer.resize(count);
  if (!m_device->Read(m_readBuffer.data(), count)) {
    CTRACE(0, "USB-PROTO\tDevice: '{}\t\tRead error no:{}\tUSB buffer size={}", m_reportName,
           m_device->GetLastStatus(), waiting);
    return;
  }
  m_recordedBytes += static_cast<std::uint32_t>(count);
  m_usbReader.Write(m_readBuffer.data(), static_cast<int>(count));
  for (;;) {
    int position = 0;
    const auto frame = m_usbReader.ReadMessage(&position);
    if (frame) {
      DispatchUsbMessage(*frame);
      // A complete frame restarts the count, so frameless reads spread between good frames do not
      // add up to a switch of protocol.
      m_notFoundCount = 0;
      continue;
    }
    // The order of the two tests matters: the count goes up only when the reader is out of sync,
    // so waiting for the rest of a half-received frame is not held against the device.
    if (!m_usbReader.IsInSync() && ++m_notFoundCount > kMaxFramelessReads) {
      CTRACE(0, "USB-PROTO\t{}\t\tNOT FOUND USB ptotocol\tBlock len:{}\tCount:{}\tReading size:{}\tUSB buffer size={}",
             m_reportName, position, m_notFoundCount, count, waiting);
      // The buffered bytes are dropped because they belong to no frame. Clearing the flag also
      // changes the sending side: OnUsbPlaying then writes bare A-law instead of AUDIO_DATA
      // frames.
      m_usbReader.Skip(m_usbReader.GetSize());
      m_framedProtocol = false;
    }
    return;
  }
}

void UsbSoundDeviceThread::ReadRawAlawStream() {
  const std::size_t count = std::min(m_device->GetRxBytes(), kMaxRead);
  if (count == 0) return;
  m_readBuffer.resize(count);
  if (!m_device->Read(m_readBuffer.data(), count)) {
    CTRACE(0, "Sound thread : USB read error from device:\t{}", GetDeviceName());
    m_working = false;
    return;
  }
  m_recordedBytes += static_cast<std::uint32_t>(count);
  // Only the newest block counts: the delay does not grow when reads fall behind.
  const std::size_t block = std::min(count, static_cast<std::size_t>(foundation::g_PcmPacketLen.load()));
  // Skips the older bytes at the front: with 400 bytes read and a block of 160, processing starts
  // at offset 240.
  std::uint8_t* alaw = m_readBuffer.data() + (count - block);
  // Kept by the thread and only grown: a block costs no allocation.
  thread_local std::vector<std::int16_t> samples;
  samples.assign(block, 0);
  const bool loopback = m_loopback.load();
  const double gain = m_inputGain.load();
  for (std::size_t i = 0; i < block; ++i) {
    samples[i] = audio::CMyALawCodec::DecodeSample(alaw[i]);
    // In loop-back the input gain is left out, so the device gets its block back without a change
    // of level from here.
    if (!loopback) samples[i] = audio::ScaleSample(samples[i], gain);
  }
  const int bytes = static_cast<int>(2 * block);
  if (HasRecordConsumers()) {
    RunFilters(0, samples.data(), bytes);
  } else {
    thread_local std::vector<std::int16_t> silence;
    silence.assign(block, 0);
    RunFilters(0, silence.data(), bytes);
  }
  if (!loopback) {
    DistributeRecordedAudio(samples.data(), bytes);
    return;
  }
  // The block that was processed goes back, coded again when the loop-back asks for it.
  if (m_loopbackAlaw.load())
    for (std::size_t i = 0; i < block; ++i) alaw[i] = audio::CMyALawCodec::EncodeSample(samples[i]);
  // When no coding was asked for, the bytes are still those read from the device, since decoding
  // and filtering worked on the separate samples buffer.
  WriteDevice(alaw, block);
}

void UsbSoundDeviceThread::DispatchUsbMessage(const CUsbMessage& frame) {
  const std::uint16_t id = frame.GetId();
  // A gap in the sequence is only added to the total and traced; the frame that revealed it is
  // still handled below.
  if (const std::uint64_t missing = m_sequences.TakeReceived(id, frame.GetSequence())) {
    m_skippedRxTotal += missing;
    CTRACE(5, "Skipped packet: ID={} Count={}", id, m_skippedRxTotal.load());
  }

  const std::size_t length = frame.GetLength();
  // Key and state payloads shorter than what is read of them are dropped.
  const auto holds = [&](std::size_t bytes) {
    if (length >= bytes) return true;
    CTRACE(2, "Sound thread {}: frame {:04X} of {} bytes dropped", m_reportName, id, length);
    return false;
  };
  switch (id) {
    case msgid::AUDIO_DATA:
      if (m_loopback.load()) {
        // The A-law payload is echoed without decoding, in a new frame that takes its number from
        // the sending sequence.
        SendAudioFrame(frame.GetPayload(), length);
      } else {
        OnReceivedAudio(frame.GetPayload(), length);
        // Playing is paced by reception: one block goes out for each audio frame that comes in, so
        // no separate timer is needed on this path.
        OnUsbPlaying();
      }
      break;
    case msgid::PTT_STATE:
      if (holds(2)) OnPttState((frame.GetWord(0) & 1) != 0);
      break;
    case msgid::LINE_KEY_PRESS:
    case msgid::LINE_KEY_RELEASE:
    case msgid::GROUP2_LINE_KEY_PRESS:
    case msgid::GROUP2_LINE_KEY_RELEASE:
    case msgid::LINE_KEY_PRESS_2:
    case msgid::LINE_KEY_RELEASE_2:
      if (holds(2)) OnLineKey(id, frame.GetWord(0));
      break;
    case msgid::LINE_STATE:
      if (holds(2 * kUsbLineStateWords)) OnLineState(frame);
      break;
    default:
      break;  // device information and the rest: only the sequence counts
  }
}

// Acts on changes only: m_pttPressed holds the last accepted state, and a repeated one returns
// early. Without a second operator each device reports for itself. With one, the outcome depends
// on the other side's key, and a device that is neither headset 1 nor the second operator's
// changes nothing.
void UsbSoundDeviceThread::OnPttState(bool pressed) {
  const std::string name = GetDeviceName();
  // The length includes the terminating zero: a name of 5 characters is posted as 6 bytes.
  const auto post = [&](std::uint32_t code) { PostLink(code, static_cast<std::uint32_t>(name.size() + 1), name.c_str()); };
  SoundChannelHost* host = m_links.host;
  // True only with a host present, which is why the branches below use host without testing it
  // again.
  const bool secondOperator = host && !host->GetSecondOperatorDevice().empty();
  if (pressed) {
    if (m_pttPressed.load()) return;
    if (!secondOperator) {
      m_pttPressed = true;
      post(foundation::PTT_DOWN);
      CTRACE(0, "Обнаружено НАЖАТИЕ тангенты. Устройство:{}", name);
      return;
    }
    std::lock_guard lock(g_pttLock);
    if (IsSecondOperatorDevice()) {
      m_pttPressed = true;
      // With headset 1 already pressed only the instructor code is posted; otherwise the
      // instructor's press has to raise the general PTT_DOWN as well.
      if (host->IsHeadset1PttPressed()) {
        post(foundation::INSTRUCTOR_PTT_DOWN);
        CTRACE(0, "Обнаружено приоритетное НАЖАТИЕ тангенты инструктора. Устройство:{}", name);
      } else {
        post(foundation::PTT_DOWN);
        post(foundation::INSTRUCTOR_PTT_DOWN);
        CTRACE(0, "Обнаружено НАЖАТИЕ тангенты инструктора. Устройство:{}", name);
      }
    } else if (IsHeadset1()) {
      // A press refused here leaves m_pttPressed false, so its later release is ignored too and
      // posts no PTT_UP.
      if (!host->IsSecondOperatorPttPressed()) {
        m_pttPressed = true;
        post(foundation::PTT_DOWN);
        CTRACE(0, "Обнаружено НАЖАТИЕ тангенты диспетчера. Устройство:{}", name);
      } else {
        CTRACE(0, "Обнаружено НАЖАТИЕ тангенты диспетчера при НАЖАТОЙ тангенте инструктора. Устройство:{}", name);
      }
    }
    return;
  }
  if (!m_pttPressed.load()) return;
  if (!secondOperator) {
    m_pttPressed = false;
    post(foundation::PTT_UP);
    CTRACE(0, "Обнаружено ОТЖАТИЕ тангенты. Устройство:{}", name);
    return;
  }
  std::lock_guard lock(g_pttLock);
  if (IsSecondOperatorDevice()) {
    m_pttPressed = false;
    // Headset 1 still holds its key, so only the instructor's part ends and PTT_UP is held back.
    if (host->IsHeadset1PttPressed()) {
      post(foundation::INSTRUCTOR_PTT_UP);
      CTRACE(0, "Обнаружено приоритетное ОТЖАТИЕ тангенты инструктора. Устройство:{}", name);
    } else {
      post(foundation::PTT_UP);
      CTRACE(0, "Обнаружено приоритетное ОТЖАТИЕ тангенты инструктора. Устройство:{}", name);
      post(foundation::INSTRUCTOR_PTT_UP);
    }
  } else if (IsHeadset1() && !host->IsSecondOperatorPttPressed() && !m_forcedPtt.load()) {
    // While the second operator's key or the forced state holds, this point is not reached:
    // m_pttPressed stays true and a later release frame can still be accepted.
    m_pttPressed = false;
    post(foundation::PTT_UP);
    CTRACE(0, "Обнаружено ОТЖАТИЕ тангенты. Устройство:{}", name);
  }
}

void UsbSoundDeviceThread::OnLineState(const CUsbMessage& frame) {
  using namespace foundation;
  LINE_STATUS_MSG record{};
  GetTimeStamp(&record.stamp);
  copyText(record.szDevice, std::string_view(m_reportName).substr(0, 126));
  for (std::size_t i = 0; i < kUsbLineStateWords; ++i) record.lineState[i] = frame.GetWord(i);

  // Compares whole words, not just up or down: a change from 1 to 3 posts the up code again, and
  // one from 0 to 4 posts down again.
  const auto reportWord = [&](std::uint16_t word, std::uint16_t& last, std::uint32_t up, std::uint32_t down) {
    if (word == last) return;
    last = word;
    if (isLineUp(word)) {
      PostLink(up, sizeof record, &record);
    } else {
      PostLink(down, sizeof record, &record);
      Beep(1000, 25);
    }
  };
  // These two reports go out before the loop below sets record.index, so they carry index 0.
  reportWord(record.lineState[8], m_lineStateWord8, LINE_STATE_1_UP, LINE_STATE_1_DOWN);
  reportWord(record.lineState[9], m_lineStateWord9, LINE_STATE_2_UP, LINE_STATE_2_DOWN);
  for (std::size_t line = 1; line <= m_lineState.size(); ++line) {
    const std::uint16_t word = record.lineState[line - 1];
    if (word == m_lineState[line - 1]) continue;
    m_lineState[line - 1] = word;
    // Lines are numbered from 1 in the report: a change in lineState[2] is sent with index 3.
    record.index = static_cast<std::uint32_t>(line);
    // A line coming up is remembered but not posted, so that its next drop is seen as a change.
    if (isLineUp(word)) continue;
    PostLink(LINE_RADIOSTATION_DOWN, sizeof record, &record);
    Beep(1000, 25);
  }
}

// A line key is taken in and traced; no other thread hears of it. Each channel holds off the next event
// for 100 ms.
void UsbSoundDeviceThread::OnLineKey(std::uint16_t id, std::uint16_t line) {
  // Keeps line - 1 within the eight keys of a group.
  if (line < 1 || line > 8) return;
  const bool group2 = id == msgid::GROUP2_LINE_KEY_PRESS || id == msgid::GROUP2_LINE_KEY_RELEASE;
  const bool press = id == msgid::LINE_KEY_PRESS || id == msgid::LINE_KEY_PRESS_2 || id == msgid::GROUP2_LINE_KEY_PRESS;
  using Cfg = foundation::CRadiostationCfg;
  const int channel = group2 ? Cfg::GetGroup2Channel(line) : Cfg::GetGroup1Channel(line);
  // A line without a usable channel is dropped before the channel indexes the hold-off table.
  if (channel < 0 || static_cast<std::size_t>(channel) >= m_channelHoldOffEnd.size()) return;
  auto& held = (group2 ? m_group2Keys : m_group1Keys)[line - 1u];
  const auto now = Timers().clock().now();
  // The hold-off belongs to the channel, so lines mapped to the same channel share it. An event
  // dropped here changes neither the key state nor the end time: after a press at 0 ms, a release
  // at 60 ms is ignored and the key still reads as pressed, while one at 100 ms is taken.
  if (held.load() == press || now < m_channelHoldOffEnd[static_cast<std::size_t>(channel)]) return;
  held = press;
  m_channelHoldOffEnd[static_cast<std::size_t>(channel)] = now + kLineKeyHoldOff;
  CTRACE(5, "Sound thread {}: line key {} of group {}: event {} on channel {}", m_reportName, line, group2 ? 2 : 1,
         press ? kLineKeyPress : kLineKeyRelease, channel);
}

// Gives the last state accepted by OnLineKey, not the last one received. Lines count from 1, and a
// group or line out of range reads as not pressed.
bool UsbSoundDeviceThread::IsLineKeyPressed(int group, int line) const {
  if (line < 1 || line > 8 || (group != 1 && group != 2)) return false;
  return (group == 2 ? m_group2Keys : m_group1Keys)[static_cast<std::size_t>(line - 1)].load();
}

void UsbSoundDeviceThread::Beep(int hertz, int milliseconds) const {
  CTRACE(5, "Sound thread {}: beep {} Hz {} ms", m_reportName, hertz, milliseconds);
}

}  // namespace usb
