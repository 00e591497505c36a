// call/status_macro.h - The live parts of the web service's status pages: a page's macro block is a
// template of one table row whose placeholders ("<!--#status ConnectionToken-->") the endpoint fills, once
// per established call.
#pragma once

#include <string>
#include <string_view>

namespace call {

/// Replaces in `text` every placeholder for `name`: an optional "<", "!--#status", at least one blank, tab,
/// carriage return or line feed, `name` (any letter case), any such white space, "--" and an optional ">".
/// The value is written with & < > and " as character references, and the search goes on after it, so a
/// value never becomes markup or a placeholder itself.
void ReplaceStatusMacro(std::string& text, std::string_view name, std::string_view value);

/// What fills the status pages' macro blocks; the endpoint. Called on the web service's threads.
class StatusProducer {
public:
  virtual ~StatusProducer() = default;
  /// The block with "ConnectionCount" filled: the number of registered calls, or a text saying there is
  /// none.
  virtual std::string GetConnectionCount(const std::string& block) = 0;
  /// One filled copy of the block per established call, in token order.
  virtual std::string GetCallStatus(const std::string& block) = 0;
  virtual std::string GetRtpStatisticTable(const std::string& block) = 0;
};

}  // namespace call
