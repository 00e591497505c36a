// call/my_connection_switch.cpp - Moving a running call to other sound devices: the link thread stores the
// new device names in the connection and then switches one direction, whose device channel is replaced by
// a new one on the stored device without stopping the call.
//
// Runs with the connection locked (the link thread's lookup); the channel pointers change under the sound
// channel lock, and the codec's swap waits for the frame the media thread has in hand.
#include "call/my_connection.h"

#include "call/my_endpoint.h"
#include "h323stack/h323_audio_channel.h"
#include "platform/trace.h"

namespace call {

bool CMyConnection::switchDevice(bool transmitting) {
  const char* operation = transmitting ? "SwitchTransmitDevice" : "SwitchReceiveDevice";
  auto& owned = transmitting ? m_pEncoderChannel : m_pDecoderChannel;
  {
    std::lock_guard guard(m_soundChannelMutex);
    // A direction on a null channel (or on a room, a pair's link) has no device to leave.
    if (!owned) return true;
  }
  const std::string& device = transmitting ? m_strSoundRecordDevice : m_strSoundPlayDevice;
  const bool mixFeed = m_bMixListeningCall && m_bAnsweringSide;
  bool switched = false;
  for (std::size_t i = 0; i < GetLogicalChannelCount(); ++i) {
    auto* channel = dynamic_cast<h323::H323AudioChannel*>(GetLogicalChannel(i));
    if (!channel || (channel->GetDirection() == h323::H323Channel::IsTransmitter) != transmitting) continue;
    h323::H323Codec* codec = channel->GetCodec();
    if (!codec) continue;
    channel->SetPause(true);
    std::unique_ptr<usb::CUsbSoundChannel> replacement =
        makeDeviceChannel(device, m_endpoint.GetSoundTelefoneDocumentizeDevice(),
                          transmitting ? PSoundChannel::Recorder : PSoundChannel::Player);
    if (!replacement) {
      CTRACE(2, "CMyConnection::{} {}: device \"{}\" not opened; the call keeps its channel", operation,
             GetCallToken(), device);
    } else {
      replacement->SetBuffers(transmitting ? m_nEncoderBufferSize : m_nDecoderBufferSize, kSoundChannelBufferCount);
      std::lock_guard guard(m_soundChannelMutex);
      PSoundChannel* previous = codec->SwapChannel(replacement.get(), false);
      if (auto* usbChannel = dynamic_cast<usb::CUsbSoundChannel*>(previous)) usbChannel->Abort();
      if (previous) previous->Close();
      // The previous channel is the one this call owned: it goes with the assignment.
      owned = std::move(replacement);
      if (mixFeed) {
        if (transmitting)
          owned->SetRecordMixing();
        else
          owned->SetListeningFeedOnWrite(false);
      }
      CTRACE(3, "CMyConnection::{} {}: now on \"{}\"", operation, GetCallToken(), device);
      switched = channel->IsRunning() || channel->Start();
    }
    channel->SetPause(false);
  }
  return switched;
}

bool CMyConnection::SwitchTransmitDevice() {
  const bool switched = switchDevice(true);
  SetReverseMute(0);
  return switched;
}

bool CMyConnection::SwitchReceiveDevice() {
  const bool switched = switchDevice(false);
  SetReverseMute(0);
  return switched;
}

}  // namespace call
