// bench/support/probe_end_point.h - A terminal's endpoint whose answered calls use "headset #1" both ways and
// hand every frame their codecs pass to a probe: what the encoder takes from the microphone's channel and what
// the decoder gives to the speaker's channel.
#pragma once

#include "call/my_connection.h"
#include "call/my_endpoint.h"

#include <cstdint>
#include <memory>

namespace benchsupport {

/// `Probe` has Frame(const std::int16_t* samples, unsigned count), called on the codecs' threads.
template <class Probe>
class ProbeConnection : public call::CMyConnection {
public:
  ProbeConnection(call::CMyEndPoint& endpoint, unsigned callReference, Probe& encoder, Probe& decoder)
      : CMyConnection(endpoint, callReference, endpoint.linkQueue()),
        m_encoderProbe(probeFilter(encoder)),
        m_decoderProbe(probeFilter(decoder)) {
    SetSoundPlayDevice("headset #1");
    SetSoundRecordDevice("headset #1");
  }
  bool OpenAudioChannel(bool isEncoding, unsigned bufferSize, h323::H323Codec& codec) override {
    const bool opened = CMyConnection::OpenAudioChannel(isEncoding, bufferSize, codec);
    codec.AddFilter(isEncoding ? m_encoderProbe : m_decoderProbe);
    return opened;
  }

private:
  static h323::H323Codec::FilterNotifier probeFilter(Probe& probe) {
    return h323::H323Codec::FilterNotifier([&probe](h323::H323Codec::FilterInfo& info, std::intptr_t) {
      probe.Frame(static_cast<const std::int16_t*>(info.buffer), info.bufferLength / 2);
    });
  }
  const h323::H323Codec::FilterNotifier m_encoderProbe, m_decoderProbe;
};

template <class Probe>
class ProbeEndPoint : public call::CMyEndPoint {
public:
  using CMyEndPoint::CMyEndPoint;
  ~ProbeEndPoint() override { ShutDown(); }
  std::shared_ptr<h323::H323Connection> CreateConnection(unsigned callReference) override {
    return std::make_shared<ProbeConnection<Probe>>(*this, callReference, encoder, decoder);
  }
  Probe encoder, decoder;
};

}  // namespace benchsupport
