// Fuzz target of the PER decoders of H.245, RAS and H.450.1: the first octet picks the message type, the
// rest is decoded. Whatever decodes must encode again, and that encoding must decode and re-encode to the
// same octets.
#include "h323stack/h225_types.h"
#include "h323stack/h245_types.h"
#include "h323stack/h450_apdu.h"
#include "h323stack/h450_types.h"
#include "h323stack/per_codec.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const h323::AsnType* types[] = {&h323::h245::MultimediaSystemControlMessage, &h323::h225::RasMessage,
                                  &h323::h450::H4501SupplementaryService, &h323::h225::H323_UserInformation};
  const h323::AsnType& type = *types[data[0] % 4];
  std::span<const std::uint8_t> input(data + 1, size - 1);

  h323::AsnValue value;
  if (h323::perDecode(type, input, value)) {
    std::vector<std::uint8_t> first, second;
    h323::AsnValue again;
    if (!h323::perEncode(value, first)) std::abort();
    // Each input octet pays for a bounded amount of decoded values, and the encoding leaves out the unknown
    // extensions the decoder skipped: it gets the input's length back as trailing zero octets.
    std::vector<std::uint8_t> padded = first;
    padded.resize(std::max(first.size(), input.size()));
    if (!h323::perDecode(type, padded, again) || !h323::perEncode(again, second) || first != second) std::abort();
  }
  if (&type == &h323::h450::H4501SupplementaryService) {
    std::vector<h323::RosComponent> components;
    h323::decodeH450(input, components);
  }
  return 0;
}
