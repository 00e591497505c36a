// call/codec_filter_adapter.h - Runs an audio filter's handler on the frames of a call's codec.
#pragma once

#include "audio/filter_info.h"
#include "h323stack/media/h323_codec.h"

namespace call {

/// A codec filter that hands each frame to `handler`; the filter behind the handler must outlive the codec's
/// use of it.
h323::H323Codec::FilterNotifier MakeCodecFilter(audio::PacketNotifier handler);

}  // namespace call
