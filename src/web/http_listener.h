// web/http_listener.h - The HTTP listener: serves the resources of a ResourceSpace on one TCP port.
//
// Requests run on the HTTP library's worker threads. Each is checked in this order: the resource for the
// path (404), its authority (401 with a Basic challenge, 403 for a network client of a terminal without
// credentials), and for a POST the origin: a POST whose Origin or Referer names another host than the
// request's Host is refused (403), so that a page elsewhere cannot make the administrator's browser post.
#pragma once

#include "web/resource.h"

#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

namespace web {

/// Answers one request from the space; the listener calls it for every request. Never throws.
HttpReply DispatchRequest(const ResourceSpace& space, const HttpRequest& request);
/// True when neither Origin nor Referer names a host other than the request's Host header.
bool IsSameOrigin(const HttpRequest& request);

class HttpListener {
public:
  explicit HttpListener(const ResourceSpace& space);
  ~HttpListener();
  HttpListener(const HttpListener&) = delete;
  HttpListener& operator=(const HttpListener&) = delete;

  /// Opens `address`:`port` (port 0: any free port) and serves it on a thread of its own. Listening again
  /// on the port already open is a success that changes nothing; another port closes the old one first.
  /// False with `error` set when the port cannot be opened.
  bool Listen(const std::string& address, int port, std::string& error);
  /// Closes the listener and waits for its thread; requests in progress finish first.
  void Stop();
  /// True once the listener accepts connections.
  bool IsRunning() const;
  /// The port being listened on; 0 when none.
  int Port() const;

private:
  const ResourceSpace& m_space;
  mutable std::mutex m_mutex;
  std::unique_ptr<httplib::Server> m_server;
  std::thread m_thread;
  std::string m_address;
  int m_port = 0;
};

}  // namespace web
