#include "call/codec_filter_adapter.h"

#include <climits>

namespace call {

namespace {

// The producer the audio filters see for a codec's frames; none of the call's filters asks anything of it.
struct CodecProducer final : audio::FilterProducer {};
CodecProducer g_codecProducer;

std::int32_t toBytes(unsigned count) { return count > INT_MAX ? INT_MAX : static_cast<std::int32_t>(count); }

}  // namespace

h323::H323Codec::FilterNotifier MakeCodecFilter(audio::PacketNotifier handler) {
  return h323::H323Codec::FilterNotifier([handler = std::move(handler)](h323::H323Codec::FilterInfo& frame,
                                                                          std::intptr_t extra) {
    audio::FilterInfo info{g_codecProducer, static_cast<std::int16_t*>(frame.buffer), toBytes(frame.bufferSize),
                           toBytes(frame.bufferLength)};
    handler(info, static_cast<int>(extra));
  });
}

}  // namespace call
