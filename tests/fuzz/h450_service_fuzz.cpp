// Fuzz target of the H.450 service dispatcher: the input is one received H4501SupplementaryService APDU.
// A handler serves the operations of hold, transfer and intrusion and decodes each argument with its
// operation's type (the intrusion operations through the stack's own decoder, a notification's address
// included); every reply the dispatcher sends (rejects) must encode.
#include "h323stack/h45011_apdus.h"
#include "h323stack/h450_dispatcher.h"
#include "h323stack/h450_types.h"
#include "h323stack/per_codec.h"
#include "quiet_trace.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <span>

namespace {

const std::map<int64_t, const h323::AsnType*>& argumentTypes() {
  namespace h450 = h323::h450;
  static const std::map<int64_t, const h323::AsnType*> types{
      {7, &h450::DummyArg},           {8, &h450::DummyArg},         {9, &h450::CTInitiateArg},
      {10, &h450::CTSetupArg},        {11, &h450::CTActiveArg},     {12, &h450::CTCompleteArg},
      {13, &h450::CTUpdateArg},       {14, &h450::SubaddressTransferArg},
      {101, &h450::HoldNotificArg},   {102, &h450::RetrieveNotificArg}};
  return types;
}

class EncodingSender : public h323::H450Sender {
public:
  void sendServiceApdu(std::vector<h323::RosComponent> components) override {
    std::vector<std::uint8_t> wire;
    if (!h323::encodeH450(components, wire)) std::abort();
  }
};

class ArgumentHandler : public h323::H450Handler {
public:
  explicit ArgumentHandler(h323::H450Dispatcher& dispatcher) : H450Handler(dispatcher) {
    for (const auto& [opcode, type] : argumentTypes()) dispatcher.AddOpCode(opcode, *this);
    for (int64_t opcode : h323::h45011::kOperations) dispatcher.AddOpCode(opcode, *this);
  }
  bool OnReceivedInvoke(const h323::RosComponent& invoke) override {
    if (!argumentTypes().contains(invoke.code)) {
      const auto argument = h323::decodeCallIntrusionArgument(invoke);
      if (argument && invoke.code == h323::h45011::kCallIntrusionNotification) h323::callIntrusionAddress(*argument);
      return argument.has_value();
    }
    if (!invoke.contents) return true;
    h323::AsnValue argument;
    return h323::perDecode(*argumentTypes().at(invoke.code), *invoke.contents, argument);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzsupport::quietTrace();
  EncodingSender sender;
  h323::H450Dispatcher dispatcher(sender);
  ArgumentHandler handler(dispatcher);
  dispatcher.HandleApdu(std::span<const std::uint8_t>(data, size));
  return 0;
}
