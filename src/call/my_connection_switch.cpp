// call/my_connection_switch.cpp - Moving a running call to other sound devices: the link thread stores the
// new device names in the connection and then switches one direction, whose device channel is replaced by
// a new one on the stored device without stopping the call. When a device disappears, a direction's device
// channel can give way to a null channel of the same name, and the microphone side can take a device channel
// again when the device is back.
//
// Runs with the connection locked (the link thread's lookup); the channel pointers change under the sound
// channel lock, and the codec's swap waits for the frame the media thread has in hand.
#include "call/my_connection.h"

#include "call/my_endpoint.h"
#include "h323stack/h323_audio_channel.h"
#include "platform/trace.h"

#include <string>
#include <vector>

namespace call {

namespace {

/// The audio logical channels of one direction that have a codec.
std::vector<h323::H323AudioChannel*> audioChannels(const h323::H323Connection& connection, bool transmitting) {
  std::vector<h323::H323AudioChannel*> channels;
  for (std::size_t i = 0; i < connection.GetLogicalChannelCount(); ++i) {
    auto* channel = dynamic_cast<h323::H323AudioChannel*>(connection.GetLogicalChannel(i));
    if (channel && channel->GetCodec() &&
        (channel->GetDirection() == h323::H323Channel::IsTransmitter) == transmitting)
      channels.push_back(channel);
  }
  return channels;
}

}  // namespace

bool CMyConnection::switchDevice(bool transmitting) {
  const char* operation = transmitting ? "SwitchTransmitDevice" : "SwitchReceiveDevice";
  auto& owned = transmitting ? m_pEncoderChannel : m_pDecoderChannel;
  {
    std::lock_guard guard(m_soundChannelMutex);
    // A direction on a null channel (or on a room, a pair's link) has no device to leave.
    if (!owned) return true;
  }
  const std::string& device = transmitting ? m_strSoundRecordDevice : m_strSoundPlayDevice;
  const bool mixFeed = m_kinds.mixListeningCall && m_bAnsweringSide;
  bool switched = false;
  for (h323::H323AudioChannel* channel : audioChannels(*this, transmitting)) {
    h323::H323Codec* codec = channel->GetCodec();
    channel->SetPause(true);
    std::unique_ptr<usb::CUsbSoundChannel> replacement =
        OpenUsbSoundChannel(m_endpoint.soundDevices(), device, m_endpoint.GetSoundTelefoneDocumentizeDevice(),
                            transmitting ? PSoundChannel::Recorder : PSoundChannel::Player);
    if (!replacement) {
      CTRACE(2, "CMyConnection::{} {}: device \"{}\" not opened; the call keeps its channel", operation,
             GetCallToken(), device);
    } else {
      replacement->SetBuffers(transmitting ? m_nEncoderBufferSize : m_nDecoderBufferSize, m_endpoint.GetSoundChannelBufferDepth());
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

// ----- A device gone or back. The codec closes and lets go of the channel it had when another is attached,
// so that one is freed whatever the attachment answers; the new one stays with the codec either way.

std::string CMyConnection::replacementDocumentingDevice() const {
  // The remote address never keeps the alias of a local radio-control channel, so the call's own kind tells.
  return IsLocalGroupChannelCall() ? m_endpoint.GetSoundRadioDocumentizeDevice()
                                   : m_endpoint.GetSoundTelefoneDocumentizeDevice();
}

bool CMyConnection::replaceDeviceByNull(bool transmitting, const std::string& deviceName) {
  const char* operation = transmitting ? "ReplaceEncoderDeviceByNull" : "ReplaceDecoderDeviceByNull";
  auto& device = transmitting ? m_pEncoderChannel : m_pDecoderChannel;
  auto& null = transmitting ? m_pEncoderNullChannel : m_pDecoderNullChannel;
  const std::string documenting = replacementDocumentingDevice();
  bool attached = false;
  for (h323::H323AudioChannel* channel : audioChannels(*this, transmitting)) {
    {
      std::lock_guard guard(m_soundChannelMutex);
      if (!device || null || device->GetName() != deviceName) break;
    }
    channel->SetPause(true);
    std::unique_ptr<audio::CNullSoundChannel> replacement = makeNullChannel(deviceName, documenting);
    {
      std::lock_guard guard(m_soundChannelMutex);
      attached = channel->GetCodec()->AttachChannel(replacement.get(), false);
      null = std::move(replacement);
      device.reset();
    }
    CTRACE(3, "CMyConnection::{} {}: \"{}\" replaced by a null channel", operation, GetCallToken(), deviceName);
    channel->SetPause(false);
  }
  return attached;
}

bool CMyConnection::ReplaceEncoderDeviceByNull(const std::string& deviceName) {
  return replaceDeviceByNull(true, deviceName);
}

bool CMyConnection::ReplaceDecoderDeviceByNull(const std::string& deviceName) {
  return replaceDeviceByNull(false, deviceName);
}

bool CMyConnection::ReplaceEncoderNullByDevice(const std::string& deviceName) {
  const std::string documenting = replacementDocumentingDevice();
  bool attached = false;
  for (h323::H323AudioChannel* channel : audioChannels(*this, true)) {
    {
      std::lock_guard guard(m_soundChannelMutex);
      if (m_pEncoderChannel || !m_pEncoderNullChannel || m_pEncoderNullChannel->GetName() != deviceName) break;
    }
    channel->SetPause(true);
    std::unique_ptr<usb::CUsbSoundChannel> reopened =
        OpenUsbSoundChannel(m_endpoint.soundDevices(), m_strSoundRecordDevice, documenting, PSoundChannel::Recorder);
    if (!reopened) {
      CTRACE(2, "CMyConnection::ReplaceEncoderNullByDevice {}: device \"{}\" not opened; the null channel stays",
             GetCallToken(), m_strSoundRecordDevice);
    } else {
      std::lock_guard guard(m_soundChannelMutex);
      attached = channel->GetCodec()->AttachChannel(reopened.get(), false);
      m_pEncoderChannel = std::move(reopened);
      m_pEncoderNullChannel.reset();
      CTRACE(3, "CMyConnection::ReplaceEncoderNullByDevice {}: now on \"{}\"", GetCallToken(), m_strSoundRecordDevice);
    }
    channel->SetPause(false);
  }
  return attached;
}

}  // namespace call
