// Fuzz target of the H.450 service dispatcher: the input is one received H4501SupplementaryService APDU.
// A handler serves the operations of hold, transfer and intrusion and decodes each argument with its
// operation's type; every reply the dispatcher sends (rejects) must encode.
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
      {43, &h450::CIRequestArg},      {44, &h450::CIGetCIPLOptArg}, {45, &h450::CIIsOptArg},
      {46, &h450::CIFrcRelArg},       {47, &h450::CIWobOptArg},     {49, &h450::CISilentArg},
      {101, &h450::HoldNotificArg},   {102, &h450::RetrieveNotificArg},
      {105, &h450::CIRequestArg},     {117, &h450::CINotificationArg}};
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
  }
  bool OnReceivedInvoke(const h323::RosComponent& invoke) override {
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
