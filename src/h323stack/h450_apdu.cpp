/*
 * Builds remote operation components and converts lists of them to and from the PER bytes of an
 * H.450.1 supplementary service APDU. The factory methods fill one shared struct whose `code`
 * changes meaning with `kind`: operation, error or problem number. encodeH450 and decodeH450 walk
 * the list and map each kind to its ASN.1 choice. Contents are carried as already encoded octets,
 * which encodeContents makes from a value, so this layer does not look inside them.
 */
#include "h323stack/h450_apdu.h"

#include "h323stack/h450_types.h"
#include "h323stack/per_codec.h"

namespace h323 {

// `argument` left out omits the field; an empty vector does not, and is written as one zero octet.
RosComponent RosComponent::invoke(int64_t invokeId, int64_t opcode, std::optional<std::vector<uint8_t>> argument) {
  RosComponent c;
  c.kind = Kind::Invoke;
  c.invokeId = invokeId;
  c.code = opcode;
  c.contents = std::move(argument);
  return c;
}

RosComponent RosComponent::result(int64_t invokeId, int64_t opcode, std::optional<std::vector<uint8_t>> result) {
  RosComponent c;
  c.kind = Kind::ReturnResult;
  c.invokeId = invokeId;
  c.code = opcode;
  c.contents = std::move(result);
  // Without contents the opcode is not encoded either, as both share the optional result field. A
  // bare result to operation 9 thus goes out with its invoke id alone, and the receiver has to
  // match it by that.
  c.hasResult = c.contents.has_value();
  return c;
}

RosComponent RosComponent::error(int64_t invokeId, int64_t errorCode, std::optional<std::vector<uint8_t>> parameter) {
  RosComponent c;
  c.kind = Kind::ReturnError;
  c.invokeId = invokeId;
  c.code = errorCode;
  c.contents = std::move(parameter);
  return c;
}

// `problemKind` must name one of the choices of the problem field; encodeH450 checks it, not this
// method.
RosComponent RosComponent::reject(int64_t invokeId, std::string problemKind, int64_t problem) {
  RosComponent c;
  c.kind = Kind::Reject;
  c.invokeId = invokeId;
  c.code = problem;
  c.problemKind = std::move(problemKind);
  return c;
}

namespace {

void setOpen(AsnValue& open, const std::vector<uint8_t>& octets) {
  // An open type value takes at least one octet, so empty contents become a single 0.
  open.setOctets(octets.empty() ? std::vector<uint8_t>{0} : octets);
}

}  // namespace

bool encodeH450(const std::vector<RosComponent>& components, std::vector<uint8_t>& out, std::string* error) {
  AsnValue apdu(h450::H4501SupplementaryService);
  AsnValue& nfe = apdu.field("networkFacilityExtension");
  nfe.field("sourceEntity").select("endpoint");
  nfe.field("destinationEntity").select("endpoint");
  AsnValue& ros = apdu.field("serviceApdu").select("rosApdus");
  for (const RosComponent& c : components) {
    AsnValue& item = ros.append();
    switch (c.kind) {
      case RosComponent::Kind::Invoke: {
        AsnValue& inv = item.select("invoke");
        inv.field("invokeId").setInteger(c.invokeId);
        inv.field("opcode").select("local").setInteger(c.code);
        if (c.contents) setOpen(inv.field("argument"), *c.contents);
        break;
      }
      case RosComponent::Kind::ReturnResult: {
        AsnValue& res = item.select("returnResult");
        res.field("invokeId").setInteger(c.invokeId);
        if (c.hasResult) {
          AsnValue& r = res.field("result");
          r.field("opcode").select("local").setInteger(c.code);
          setOpen(r.field("result"), c.contents.value_or(std::vector<uint8_t>{}));
        }
        break;
      }
      case RosComponent::Kind::ReturnError: {
        AsnValue& err = item.select("returnError");
        err.field("invokeId").setInteger(c.invokeId);
        err.field("errcode").select("local").setInteger(c.code);
        if (c.contents) setOpen(err.field("parameter"), *c.contents);
        break;
      }
      case RosComponent::Kind::Reject: {
        AsnValue& rej = item.select("reject");
        rej.field("invokeId").setInteger(c.invokeId);
        AsnValue& problem = rej.field("problem");
        // Tested before select, and before any bytes are made, so a bad kind fails the whole list
        // and `out` is not written.
        if (problem.type()->indexOf(c.problemKind) < 0) {
          if (error) *error = "unknown reject problem kind " + c.problemKind;
          return false;
        }
        problem.select(c.problemKind).setInteger(c.code);
        break;
      }
    }
  }
  return perEncode(apdu, out, error);
}

bool decodeH450(std::span<const uint8_t> data, std::vector<RosComponent>& out, std::string* error) {
  AsnValue apdu;
  if (!perDecode(h450::H4501SupplementaryService, data, apdu, error)) return false;
  // Cleared after decoding has succeeded, so on failure the caller's list is unchanged.
  out.clear();
  const AsnValue* ros = apdu.find("serviceApdu")->alternative("rosApdus");
  // Another kind of service APDU is not an error: the result is true with an empty list.
  if (!ros) return true;
  // Codes of any form but `local` give nullopt, and the loop then skips that component and keeps
  // the others.
  auto localCode = [](const AsnValue* code) -> std::optional<int64_t> {
    const AsnValue* local = code ? code->alternative("local") : nullptr;
    if (!local) return std::nullopt;
    return local->integer();
  };
  for (const AsnValue& item : ros->elements()) {
    RosComponent c;
    if (const AsnValue* inv = item.alternative("invoke")) {
      auto code = localCode(inv->find("opcode"));
      if (!code) continue;
      c = RosComponent::invoke(inv->find("invokeId")->integer(), *code);
      if (const AsnValue* arg = inv->find("argument")) c.contents = arg->octetCopy();
    } else if (const AsnValue* res = item.alternative("returnResult")) {
      // The code stays 0 when the result field is absent, so a reader must look at hasResult
      // before using it.
      c = RosComponent::result(res->find("invokeId")->integer(), 0);
      if (const AsnValue* r = res->find("result")) {
        auto code = localCode(r->find("opcode"));
        if (!code) continue;
        c.code = *code;
        c.contents = r->find("result")->octetCopy();
        c.hasResult = true;
      }
    } else if (const AsnValue* err = item.alternative("returnError")) {
      auto code = localCode(err->find("errcode"));
      if (!code) continue;
      c = RosComponent::error(err->find("invokeId")->integer(), *code);
      if (const AsnValue* p = err->find("parameter")) c.contents = p->octetCopy();
    } else if (const AsnValue* rej = item.alternative("reject")) {
      const AsnValue* problem = rej->find("problem");
      c = RosComponent::reject(rej->find("invokeId")->integer(), std::string(problem->choiceName()),
                               problem->chosen() ? problem->chosen()->integer() : 0);
    } else {
      continue;
    }
    out.push_back(std::move(c));
  }
  return true;
}

std::optional<std::vector<uint8_t>> encodeContents(const AsnValue& value, std::string* error) {
  std::vector<uint8_t> out;
  if (!perEncode(value, out, error)) return std::nullopt;
  return out;
}

}  // namespace h323
