// Fuzz target of H.245 after the generic decode: the mapping of MultimediaSystemControlMessage to the
// stack's messages, the master-slave determination and capability exchange that act on them, and the
// fast-start channel proposals of a Setup. The first octets configure the local side; then come elements of
// a length and bytes, each an H.245 message or a fast-start element. A message that maps must encode, and
// that encoding must map and encode to the same octets; every message the procedures answer with must
// encode; a fast-start channel that decodes must encode and decode to the same parameters.
#include "h323stack/h245_codec.h"
#include "h323stack/h245_control.h"
#include "h323stack/h245_message.h"

#include "quiet_trace.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

namespace {

void checkMapping(const h323::H245Message& message) {
  if (message.kind == h323::H245Message::Kind::Other || message.unsupported) return;
  const h323::Octets first = h323::encodeH245(message);
  if (first.empty()) std::abort();
  std::string error;
  const auto again = h323::decodeH245(first, error);
  if (!again || h323::encodeH245(*again) != first) std::abort();
}

void checkFastStart(std::span<const std::uint8_t> element) {
  std::string error;
  const auto channel = h323::decodeFastStartChannel(element, error);
  if (!channel) return;
  const h323::Octets encoded = h323::encodeFastStartChannel(*channel);
  if (encoded.empty()) std::abort();
  const auto again = h323::decodeFastStartChannel(encoded, error);
  if (!again || !(*again == *channel)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzsupport::quietTrace();
  if (size < 4) return 0;
  std::vector<h323::AudioCapability> local = {{h323::AudioCodec::G711Alaw64k, 20u},
                                              {h323::AudioCodec::G711Ulaw64k, 30u}};
  if (data[0] & 1) std::reverse(local.begin(), local.end());
  if (data[0] & 2) local.pop_back();
  h323::H245Control control;
  control.configure(data[0] >> 2, local, static_cast<std::uint32_t>(data[1] | (data[2] << 8) | (data[3] << 16)));

  std::vector<h323::H245Message> out;
  auto sendAll = [&] {
    for (const auto& message : out)
      if (h323::encodeH245(message).empty()) std::abort();
    out.clear();
  };
  std::size_t at = 4;
  while (at + 3 <= size) {
    const std::uint8_t op = data[at];
    const std::size_t length = std::min<std::size_t>(data[at + 1] | (data[at + 2] << 8), size - at - 3);
    const std::span<const std::uint8_t> element(data + at + 3, length);
    at += 3 + length;
    if (op & 1) {
      checkFastStart(element);
      continue;
    }
    if (op & 2) control.start(out);
    if (op & 4) control.reset();
    std::string error;
    if (const auto message = h323::decodeH245(element, error)) {
      checkMapping(*message);
      control.handle(*message, out);
    }
    sendAll();
    // What we send is one of our codecs, never with more frames in a packet than we offer ourselves.
    if (const auto common = control.commonCapability();
        common && std::none_of(control.localCapabilities().begin(), control.localCapabilities().end(),
                               [&](const h323::AudioCapability& local) {
                                 return local.codec == common->codec && common->framesPerPacket >= 1 &&
                                        common->framesPerPacket <= local.framesPerPacket;
                               }))
      std::abort();
  }
  return 0;
}
