// web/connection_table.h - Which connections the HTTP listener keeps open.
//
// The listener holds at most `total` connections and at most `perSource` from one address, so that no
// client, and no crowd of clients, takes every thread and descriptor of the terminal. A new connection at
// either cap takes the place of one that is not being answered (idle between requests, or still sending its
// header or its body), from the source with the most connections, or from its own source at the per-source
// cap: one that was answered before and waits for its next request goes first (its client may well be gone,
// while a new one's request may be on its way), then the one that has waited longest, a body counting from
// its start; a connection whose request is being answered is never taken. When every candidate is busy the
// new connection is refused.
//
// A patient admission at the per-source cap takes only a connection that was answered and waits again: when
// the source has none, it is refused with mayWait set, as one of the source's connections may end in a
// moment (its reply has just gone out and its client has moved on to this new one) or be about to send its
// request. The listener then waits a short while for a place before it admits impatiently. Any thread; the
// listener's lock guards it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace web {

class ConnectionTable {
public:
  using Id = std::uint64_t;
  struct Admission {
    std::optional<Id> admitted;  // nothing: refused
    std::optional<Id> evicted;   // the connection to close for it
    bool mayWait = false;        // refused for now: a patient admission found no answered connection to take
  };

  ConnectionTable(std::size_t total, std::size_t perSource) : m_total(total), m_perSource(perSource) {}

  Admission Admit(const std::string& source, bool patient = false);
  /// A connection's request is being answered (true) or it waits for the next one (false).
  void SetBusy(Id id, bool busy);
  /// A connection has sent a request's header and now sends its body.
  void SetReadingBody(Id id);
  void Remove(Id id);
  /// Connections counted against the caps (admitted and not evicted).
  std::size_t Size() const { return m_entries.size(); }

private:
  struct Entry {
    std::string source;
    bool busy = false;
    bool answered = false;        // it waits for its next request after an answer
    std::uint64_t idleSince = 0;  // order in which the connection last began to wait
  };

  std::size_t countFrom(const std::string& source) const;
  /// The waiting connection to evict: from `source` when given, else from the source with the most.
  std::optional<Id> victim(const std::string* source) const;

  std::size_t m_total;
  std::size_t m_perSource;
  std::map<Id, Entry> m_entries;
  Id m_nextId = 1;
  std::uint64_t m_order = 0;
};

}  // namespace web
