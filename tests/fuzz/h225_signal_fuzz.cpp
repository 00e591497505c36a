// Fuzz target of the call signalling input path: the input goes through the TPKT reassembler in reads of
// varying sizes, and each payload is decoded as a Q.931 message with its H323-UserInformation. Whatever
// decodes must encode again, and that encoding must decode and re-encode to the same octets.
#include "h323stack/signal_pdu.h"
#include "h323stack/tpkt.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::uint8_t pattern = data[0];
  std::span<const std::uint8_t> input(data + 1, size - 1);

  h323::TpktReassembler reassembler;
  std::size_t offset = 0;
  std::size_t step = 0;
  while (offset < input.size()) {
    const std::size_t chunk = 1 + ((pattern * 37 + step * 11) % 200);
    const std::size_t n = chunk < input.size() - offset ? chunk : input.size() - offset;
    if (!reassembler.feed(input.subspan(offset, n))) break;
    offset += n;
    ++step;
    while (auto payload = reassembler.next()) {
      h323::SignalPdu pdu;
      if (!h323::SignalPdu::decode(*payload, pdu)) continue;
      std::vector<std::uint8_t> first;
      if (!pdu.encode(first)) std::abort();
      h323::SignalPdu again;
      std::vector<std::uint8_t> second;
      if (!h323::SignalPdu::decode(first, again) || !again.encode(second) || first != second) std::abort();
    }
  }
  return 0;
}
