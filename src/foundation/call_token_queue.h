// foundation/call_token_queue.h - A set of calls kept by call token and in arrival order.
#pragma once

#include "foundation/button_records.h"
#include "foundation/call_records.h"

#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace foundation {

/// One set of calls of the engine (offered, outgoing, established, held, ...): call token -> the other
/// party's address, ordered by token, plus the tokens in the order they were added. A token is the
/// call layer's name of a connection, "ip$" host and port, "/" and the call reference.
///
/// Every operation is atomic under the set's own lock; a sequence of operations (count, then get by
/// index) is not. Operations trace and report failure rather than throw.
class CCallTokenQueue {
public:
  /// Adds token -> address, with everything up to and including the first "$" of the address removed.
  /// False when the address or the token is empty.
  bool Add(std::string_view address, std::string_view token);
  /// Adds the offered call of the record: its remote address and its call token.
  bool Add(const INCOMING_CALL_PROPERTY_MSG* record);
  /// Adds the established call of the record: its remote name and its call token.
  bool Add(const CONNECTION_ESTABLISHED_PROPERTY_MSG* record);
  /// Adds token -> address for the call of a button request; the request itself is not read.
  bool Add(const USER_REQUEST_MSG* request, std::string_view token, std::string_view address);

  bool IsEmpty() const;
  int GetCount() const;

  /// The oldest token of the arrival order; false (token untouched) when there is none or it is empty.
  bool GetFirstToken(std::string& token) const;
  /// The token at `index` of the arrival order (0 = oldest); false beyond its end or when empty.
  bool GetToken(std::string& token, int index) const;
  /// Appends every entry's token, in token order; false (list untouched) when there are none.
  bool GetAllToken(std::vector<std::string>& list) const;

  /// The address of the first entry with `token`.
  bool Find(std::string_view token, std::string& address) const;
  /// The token of the first entry, in token order, whose address equals `address` exactly.
  bool FindAddress(std::string_view address, std::string& token) const;
  /// The token of the first entry, in token order, whose address contains `text`.
  bool FindContaining(std::string_view text, std::string& token) const;
  /// The other leg of the same call: the first entry, in token order, whose call reference (the part
  /// of the token from its first "/") equals that of `token` and whose token differs. False for a
  /// token without "/".
  bool FindPair(std::string_view token, std::string& pair) const;

  /// Removes every entry with `token` and every occurrence of it in the arrival order. True when an
  /// occurrence left the arrival order; false when no entry has the token.
  bool DeleteAsToken(std::string_view token);
  /// Removes every occurrence of `token` from the arrival order; true when at least one was removed.
  bool DeleteDeque(std::string_view token);
  void Clear();

private:
  bool deleteDequeLocked(std::string_view token);

  mutable std::mutex m_mutex;
  std::multimap<std::string, std::string, std::less<>> m_entries;
  std::deque<std::string> m_arrival;
};

}  // namespace foundation
