// engine/link_message_rules.h - The check every record of the link queue must pass before its handler
// sees it: the code's exact record size, a terminated text, or nothing at all.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace engine {

enum class LinkRecordCheck {
  None,             // no data is read; any size passes
  Any,              // passed on unread, whatever its size
  Exact,            // a fixed record: exactly `size` bytes, with data
  Text,             // a zero-terminated text: data with a zero byte inside the size
  RequestOrNone,    // no data at all, or exactly `size` bytes
};

struct LinkCodeRule {
  std::uint32_t code;
  std::string_view name;
  LinkRecordCheck check;
  std::uint32_t size;  // for Exact and RequestOrNone
};

/// Every code the link thread handles, in code order.
std::span<const LinkCodeRule> LinkCodeRules();
/// The rule of a code, or nullptr for a code the link thread does not handle.
const LinkCodeRule* FindLinkCodeRule(std::uint32_t code);
/// True when a record of `size` bytes at `data` passes the rule.
bool AcceptsLinkRecord(const LinkCodeRule& rule, std::uint32_t size, const void* data);

}  // namespace engine
