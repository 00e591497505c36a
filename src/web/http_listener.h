// web/http_listener.h - The HTTP listener: serves the resources of a ResourceSpace on one TCP port.
//
// Requests run on the HTTP library's worker threads. Each is checked in this order: the resource for the
// path (404), its authority (401 with a Basic challenge, 403 for a network client of a terminal without
// credentials or a Host that is not this machine), and for a POST the origin: a POST whose Origin or Referer names another host than the
// request's Host is refused (403), so that a page elsewhere cannot make the administrator's browser post.
//
// The listener keeps its own bounded share of the terminal: its connections are capped in all and per
// source address (see ConnectionTable), the caps shrink to fit the open-files limit with room left for the
// calls, each connection is served on a thread of its own with time-outs for a request's header and body,
// a minimum rate for the body and a limit on the requests it may carry, and a connection that would take
// one of the descriptors the H.323 stack keeps for calls and media is closed at once. A request line or
// head over its budget is answered 414 or 431 and a body declared beyond kMaxBodyBytes 413, each before
// any body is read; a body that passes it while it is read is refused then. A connection whose request
// left its body unread, or that the library found malformed, is closed after the reply, so that nothing of
// it is taken for the next request. A new connection at its source's cap waits a moment on a thread of its
// own for a place (the listener goes on accepting), so that a client whose previous connection has been
// answered but not yet closed here does not push out its own next request. A stop closes every connection
// and so never waits for a slow client.
#pragma once

#include "web/connection_table.h"
#include "web/resource.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

namespace web {

/// The largest form body taken; a larger one is refused while it is read.
inline constexpr std::size_t kMaxBodyBytes = 1 << 20;

struct ListenerLimits {
  std::size_t maxConnections = 64;
  std::size_t maxConnectionsPerSource = 16;
  /// From the connection's start or its first byte after a keep-alive wait to the header's end.
  std::chrono::milliseconds headerTimeout{5000};
  /// From the header's end to the body's end.
  std::chrono::milliseconds bodyTimeout{15000};
  /// Once bodyRateGrace has passed from the header's end, a body must have come at least this fast.
  std::size_t minBodyBytesPerSecond = 1024;
  std::chrono::milliseconds bodyRateGrace{2000};
  /// How long a connection may wait for its next request.
  std::chrono::milliseconds keepAliveTimeout{5000};
  std::chrono::milliseconds writeTimeout{5000};
  std::size_t maxRequestsPerConnection = 100;
  /// How long a new connection at its source's cap waits for one of the source's connections to end or be
  /// answered before it takes the place of one still waiting for its first request. At most
  /// maxConnectionsPerSource new connections wait at a time; the others take a place at once.
  std::chrono::milliseconds placeWait{1000};
};

/// `wanted` with its connection caps cut down, in proportion, so that the listener's connections and those
/// waiting for a place take at most half of the descriptors that `open` ones, the H.323 stack's reserve and
/// one more call leave under `descriptorLimit`.
ListenerLimits FitToDescriptors(ListenerLimits wanted, std::size_t descriptorLimit, std::size_t open);

/// Answers one request from the space; the listener calls it for every request. Never throws.
HttpReply DispatchRequest(const ResourceSpace& space, const HttpRequest& request);
/// True when neither Origin nor Referer names a host other than the request's Host header.
bool IsSameOrigin(const HttpRequest& request);

class HttpListener {
public:
  explicit HttpListener(const ResourceSpace& space, ListenerLimits limits = {});
  ~HttpListener();
  HttpListener(const HttpListener&) = delete;
  HttpListener& operator=(const HttpListener&) = delete;

  /// Opens `address`:`port` (port 0: any free port) and serves it on a thread of its own, with the caps
  /// fitted to the descriptors left now. Listening again on the port already open is a success that changes
  /// nothing; another port closes the old one first.
  /// False with `error` set when the port cannot be opened.
  bool Listen(const std::string& address, int port, std::string& error);
  /// Closes the listener and every connection and waits for their threads; requests being answered
  /// finish first, requests still being read are dropped.
  void Stop();
  /// True once the listener accepts connections.
  bool IsRunning() const;
  /// The port being listened on; 0 when none.
  int Port() const;
  /// Connections held open now.
  std::size_t OpenConnections() const;
  /// New connections waiting for a place at their source's cap.
  std::size_t WaitingConnections() const;

private:
  class BoundedServer;
  struct Connection {
    int fd;
    std::thread thread;
    bool done = false;
  };

  void stopLocked();
  /// Keeps or closes a connection just accepted (the listener's thread).
  void admit(int fd);
  /// A new connection at its source's cap: waits up to placeWait for a place, then takes one or is closed
  /// (its own thread, `key` in m_waiting).
  void awaitPlace(BoundedServer& server, std::uint64_t key, int fd, const std::string& address, int port);
  /// Closes the connection `admission` evicts; false, with `fd` closed, when it was refused.
  bool take(const ConnectionTable::Admission& admission, int fd, const std::string& address);
  /// Serves the requests of one connection, then closes it (the connection's thread).
  void serve(BoundedServer& server, ConnectionTable::Id id, int fd, const std::string& address, int port);
  void setBusy(ConnectionTable::Id id, bool busy);
  void setReadingBody(ConnectionTable::Id id);

  const ResourceSpace& m_space;
  const ListenerLimits m_wanted;
  ListenerLimits m_limits;  // m_wanted fitted at Listen, before the listener's thread starts
  mutable std::mutex m_mutex;  // the server, its thread, address and port
  std::unique_ptr<BoundedServer> m_server;
  std::thread m_thread;
  std::string m_address;
  int m_port = 0;

  mutable std::mutex m_connectionsMutex;  // the table and the connections; a connection closes its socket under it
  std::condition_variable m_placeFreed;  // a connection ended or waits for a request again; or the stop
  ConnectionTable m_table;
  std::map<ConnectionTable::Id, Connection> m_connections;
  std::map<std::uint64_t, Connection> m_waiting;  // new connections waiting for a place
  std::uint64_t m_nextWaiting = 0;
  bool m_stopping = false;
};

}  // namespace web
