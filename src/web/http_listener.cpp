// web/http_listener.cpp - The listener over the HTTP library, and request dispatch.
#include "web/http_listener.h"

#include "h323stack/descriptor_reserve.h"
#include "platform/trace.h"
#include "web/authority.h"
#include "web/html_writer.h"
#include "web/socket_stream.h"

#include <httplib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <exception>
#include <optional>

namespace web {

namespace {

/// A request line, the library's own limit for it; and the request line with its headers.
constexpr std::size_t kMaxRequestLineBytes = 8 * 1024;
constexpr std::size_t kMaxHeadBytes = 32 * 1024;
/// What a body may take on the wire: the body and, for a chunked one, its chunk lines.
constexpr std::size_t kMaxBodyWireBytes = 2 * kMaxBodyBytes + kMaxHeadBytes;

constexpr int kListenBacklog = 128;

/// The request a connection's thread reads or answers; per connection thread.
struct CurrentRequest {
  ConnectionTable::Id connection = 0;
  bool bodyDeclared = false;     // its header announces a body
  bool bodyTaken = false;        // that body was read whole
  bool closeAfterReply = false;  // refused, or malformed: what follows on the connection is not a request
};
thread_local CurrentRequest t_request;

HttpReply errorPage(int status, std::string_view title, std::string_view text) {
  std::string body = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>";
  body += EscapeHtml(title);
  body += "</title></head><body><h1>";
  body += EscapeHtml(title);
  body += "</h1><p>";
  body += EscapeHtml(text);
  body += "</p></body></html>";
  return HttpReply::Html(std::move(body), status);
}

/// "host[:port]" of an "http://host:port/..." text; empty when it has no scheme.
std::string originHost(std::string_view url) {
  const std::size_t scheme = url.find("://");
  if (scheme == std::string_view::npos) return {};
  url.remove_prefix(scheme + 3);
  const std::size_t end = url.find_first_of("/?#");
  std::string host(url.substr(0, end));
  for (char& c : host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return host;
}

bool namesHost(std::string_view value, const std::string& host) {
  if (value.empty()) return true;
  const std::string named = originHost(value);
  return !named.empty() && named == host;
}

HttpRequest toRequest(const httplib::Request& in) {
  HttpRequest out;
  out.method = in.method;
  out.path = in.path;
  out.remoteAddress = in.remote_addr;
  for (const auto& [name, value] : in.headers) out.headers.emplace_back(name, value);
  out.body = in.body;
  return out;
}

void fromReply(const HttpReply& in, httplib::Response& out) {
  out.status = in.status;
  for (const auto& [name, value] : in.headers) out.set_header(name, value);
  out.set_header("Cache-Control", "no-store");
  out.set_content(in.body, in.contentType.c_str());
}

/// The page of an error found before a resource is asked (a malformed request, a head too long).
HttpReply refusalPage(int status) {
  switch (status) {
    case 413: return errorPage(413, "Запрос слишком велик", "Запрос больше допустимого и не принят.");
    case 414: return errorPage(414, "Адрес слишком длинный", "Адрес запроса длиннее допустимого; запрос не выполнен.");
    case 431:
      return errorPage(431, "Заголовок запроса слишком велик",
                       "Заголовок запроса больше допустимого; запрос не выполнен.");
    case 404: return errorPage(404, "Страница не найдена", "");
    default: return errorPage(status, "Неверный запрос", "Запрос не понят и не выполнен.");
  }
}

/// The headers every reply carries: pages of this terminal may frame each other, a page of another site
/// may not frame them.
const httplib::Headers& defaultHeaders() {
  static const httplib::Headers headers{{"X-Frame-Options", "SAMEORIGIN"},
                                        {"Content-Security-Policy", "frame-ancestors 'self'"}};
  return headers;
}

/// Writes `reply` as the last of the connection, for a request the library never saw.
void writeFinalReply(SocketStream& stream, const HttpReply& reply, std::string_view reason) {
  std::string text = "HTTP/1.1 " + std::to_string(reply.status) + " " + std::string(reason) + "\r\n";
  for (const auto& [name, value] : defaultHeaders()) text += name + ": " + value + "\r\n";
  text += "Cache-Control: no-store\r\nConnection: close\r\nContent-Type: " + reply.contentType +
          "\r\nContent-Length: " + std::to_string(reply.body.size()) + "\r\n\r\n" + reply.body;
  stream.write(text.data(), text.size());
}

/// The length a header declares for its body; nothing without one or when it is no number.
std::optional<std::uint64_t> declaredLength(const httplib::Request& req) {
  if (!req.has_header("Content-Length")) return std::nullopt;
  const std::string text = req.get_header_value("Content-Length");
  std::uint64_t length = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), length);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return length;
}

bool declaresBody(const httplib::Request& req) {
  return req.has_header("Transfer-Encoding") || declaredLength(req).value_or(0) > 0;
}

HttpReply tooLarge(const httplib::Request& req) {
  CTRACE(2, "HTTP: {} to {} from {} refused: its body is larger than {} bytes", TraceableText(req.method),
         TraceableText(req.path), req.remote_addr, kMaxBodyBytes);
  return errorPage(413, "Запрос слишком велик",
                   "Отправленные данные больше " + std::to_string(kMaxBodyBytes / 1024) +
                       " КБ и не приняты; ни одно значение не сохранено.");
}

/// The refusal of a body that its request's head alone decides: a form post that is not url-encoded, or a
/// declared length over kMaxBodyBytes; nothing when the body may be read.
std::optional<HttpReply> refusedByHead(const httplib::Request& req) {
  if (req.method == "POST" && req.get_header_value("Content-Type").starts_with("multipart/"))
    return errorPage(415, "Неверный запрос", "Форма должна быть отправлена как application/x-www-form-urlencoded.");
  if (declaredLength(req).value_or(0) > kMaxBodyBytes) return tooLarge(req);
  return std::nullopt;
}

/// Reads a POST's form body, refusing it as soon as it passes kMaxBodyBytes (whether chunked or not);
/// nothing with `refusal` set when it is refused.
std::optional<std::string> readFormBody(const httplib::Request& req, httplib::Response& res,
                                        const httplib::ContentReader& reader, HttpReply& refusal) {
  if (auto early = refusedByHead(req)) {
    refusal = std::move(*early);
    return std::nullopt;
  }
  std::string body;
  bool overLimit = false;
  const bool read = reader([&](const char* data, size_t size) {
    if (body.size() + size > kMaxBodyBytes) {
      overLimit = true;
      return false;
    }
    body.append(data, size);
    return true;
  });
  if (read) return body;
  if (overLimit || res.status == 413) {
    refusal = tooLarge(req);
  } else {
    CTRACE(3, "HTTP: POST to {} from {} dropped: its body was not read whole", TraceableText(req.path),
           req.remote_addr);
    refusal = errorPage(400, "Неверный запрос", "Отправленные данные не получены целиком и не приняты.");
  }
  return std::nullopt;
}

/// After a reply to a request whose body was left unread: ends the sending side and reads a little more of
/// what the client still sends, so that closing does not reset the connection before the client has read
/// the reply.
void drainBriefly(SocketStream& stream) {
  ::shutdown(stream.socket(), SHUT_WR);
  stream.Limit(SocketStream::Clock::now() + std::chrono::seconds(1), 4 * kMaxBodyBytes);
  char scratch[4096];
  while (stream.read(scratch, sizeof scratch) > 0) {
  }
}

/// Runs what the library hands to its task queue at once, on the listener's thread: that is only the
/// admission of an accepted socket, which hands the socket on to a thread of its own.
class AdmitAtOnce final : public httplib::TaskQueue {
public:
  void enqueue(std::function<void()> fn) override { fn(); }
  void shutdown() override {}
};

}  // namespace

/// The library's server with the connections taken over: the listener admits each accepted socket and
/// serves its requests itself through the library's request handling.
class HttpListener::BoundedServer final : public httplib::Server {
public:
  explicit BoundedServer(HttpListener& owner) : m_owner(owner) {
    new_task_queue = [] { return new AdmitAtOnce; };
  }
  using httplib::Server::process_request;

  /// The library listens with a backlog of 5, which a burst of connections fills: new ones, this
  /// terminal's own pages among them, would then wait a second or more for the client to try again.
  void WidenBacklog() { ::listen(svr_sock_, kListenBacklog); }

private:
  bool process_and_close_socket(socket_t sock) override {
    m_owner.admit(sock);
    return true;
  }

  HttpListener& m_owner;
};

ListenerLimits FitToDescriptors(ListenerLimits wanted, std::size_t descriptorLimit, std::size_t open) {
  const std::size_t kept = open + h323::kMediaDescriptorReserve + h323::kDescriptorsPerCall;
  const std::size_t share = descriptorLimit > kept ? (descriptorLimit - kept) / 2 : 0;
  const std::size_t needed = wanted.maxConnections + wanted.maxConnectionsPerSource;
  if (needed <= share) return wanted;
  wanted.maxConnections = std::max<std::size_t>(1, wanted.maxConnections * share / needed);
  wanted.maxConnectionsPerSource = std::max<std::size_t>(1, wanted.maxConnectionsPerSource * share / needed);
  return wanted;
}

bool IsSameOrigin(const HttpRequest& request) {
  std::string host = request.header("Host");
  for (char& c : host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const std::string origin = request.header("Origin");
  if (!origin.empty()) return !host.empty() && namesHost(origin, host);
  const std::string referer = request.header("Referer");
  if (!referer.empty()) return !host.empty() && namesHost(referer, host);
  return true;
}

HttpReply DispatchRequest(const ResourceSpace& space, const HttpRequest& request) {
  try {
    const auto resource = space.Find(request.path);
    if (!resource) return errorPage(404, "Страница не найдена", request.path);
    switch (resource->authority().Check(request)) {
      case Authority::Verdict::Allowed: break;
      case Authority::Verdict::Unauthorised: {
        HttpReply reply = errorPage(401, "Требуется авторизация", "Введите имя и пароль администратора.");
        reply.headers.emplace_back("WWW-Authenticate", "Basic realm=\"" + resource->authority().realm() + "\"");
        return reply;
      }
      case Authority::Verdict::Throttled:
        return errorPage(429, "Слишком много попыток входа",
                         "Имя или пароль были неверны несколько раз подряд; повторите вход немного позже.");
      case Authority::Verdict::ForeignHost:
        CTRACE(2, "HTTP: {} refused to {}: its Host {} is not this machine", TraceableText(request.path),
               request.remoteAddress, TraceableText(request.header("Host")));
        return errorPage(403, "Доступ запрещён",
                         "Запрос назван именем другого узла; откройте страницу по имени или адресу терминала.");
      case Authority::Verdict::LoopbackOnly:
        CTRACE(3, "HTTP: {} refused to {}: no administrator credentials are set, or Host is not this machine",
               TraceableText(request.path), request.remoteAddress);
        return errorPage(403, "Доступ запрещён",
                         "Имя и пароль администратора не заданы: страницы настройки доступны только с этого "
                         "компьютера.");
    }
    if (request.method != "POST") return resource->OnGET(request);
    if (!IsSameOrigin(request)) {
      CTRACE(2, "HTTP: POST to {} from {} refused: it comes from a page of another host",
             TraceableText(request.path), request.remoteAddress);
      return errorPage(403, "Доступ запрещён", "Запрос отправлен со страницы другого узла и отклонён.");
    }
    return resource->Post(request, FormData::Parse(request.body));
  } catch (const std::exception& e) {
    CTRACE(1, "HTTP: {} {} failed: {}", request.method, TraceableText(request.path), e.what());
  } catch (...) {
    CTRACE(1, "HTTP: {} {} failed", request.method, TraceableText(request.path));
  }
  return errorPage(500, "Внутренняя ошибка", "Запрос не выполнен.");
}

HttpListener::HttpListener(const ResourceSpace& space, ListenerLimits limits)
    : m_space(space),
      m_wanted(limits),
      m_limits(limits),
      m_table(limits.maxConnections, limits.maxConnectionsPerSource) {}

HttpListener::~HttpListener() { Stop(); }

bool HttpListener::Listen(const std::string& address, int port, std::string& error) {
  std::lock_guard lock(m_mutex);
  if (m_server && m_server->is_running() && port != 0 && port == m_port && address == m_address) return true;
  stopLocked();
  auto server = std::make_unique<BoundedServer>(*this);
  server->set_payload_max_length(kMaxBodyBytes);
  server->set_default_headers(defaultHeaders());
  // An error reply without a body is the library's own: the request was malformed or not one of ours.
  server->set_error_handler([](const httplib::Request&, httplib::Response& res) {
    if (!res.body.empty()) return;
    fromReply(refusalPage(res.status), res);
    t_request.closeAfterReply = true;
  });
  // A client that waits for "100 Continue" is told of a refusal its request's head decides before it sends
  // the body, instead of being invited to send what is then read only to be thrown away.
  server->set_expect_100_continue_handler([](const httplib::Request& req, httplib::Response& res) {
    const auto refusal = refusedByHead(req);
    if (!refusal) return 100;
    t_request.closeAfterReply = true;
    fromReply(*refusal, res);
    return refusal->status;
  });
  // Address reuse for a quick restart, but no port sharing: a second listener on a port must fail.
  server->set_socket_options([](int sock) {
    const int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  server->Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
    setBusy(t_request.connection, true);
    fromReply(DispatchRequest(m_space, toRequest(req)), res);
  });
  server->Post(".*", [this](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
    HttpReply refusal;
    auto body = readFormBody(req, res, reader, refusal);
    if (!body) {
      t_request.closeAfterReply = true;
      fromReply(refusal, res);
      return;
    }
    t_request.bodyTaken = true;
    setBusy(t_request.connection, true);
    HttpRequest request = toRequest(req);
    request.body = std::move(*body);
    fromReply(DispatchRequest(m_space, request), res);
  });
  const int bound = port == 0 ? server->bind_to_any_port(address) : (server->bind_to_port(address, port) ? port : -1);
  if (bound <= 0) {
    error = "cannot open " + address + ":" + std::to_string(port) + ": " + std::strerror(errno);
    return false;
  }
  server->WidenBacklog();
  m_limits = FitToDescriptors(m_wanted, h323::descriptorLimit(), h323::openDescriptors());
  if (m_limits.maxConnections < m_wanted.maxConnections)
    CTRACE(2, "HTTP: at most {} connections, {} from one address: the open-files limit of {} keeps the rest for calls",
           m_limits.maxConnections, m_limits.maxConnectionsPerSource, h323::descriptorLimit());
  {
    std::lock_guard connectionsLock(m_connectionsMutex);
    m_table = ConnectionTable(m_limits.maxConnections, m_limits.maxConnectionsPerSource);
  }
  m_server = std::move(server);
  m_address = address;
  m_port = bound;
  m_thread = std::thread([server = m_server.get()] {
    platform::trace::setThreadName("HTTP listener");
    server->listen_after_bind();
  });
  // The library's stop() does nothing until its loop runs, so a stop right after this return would hang.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!m_server->is_running() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  CTRACE(3, "HTTP: listening on {}:{}", address, bound);
  return true;
}

void HttpListener::Stop() {
  std::lock_guard lock(m_mutex);
  stopLocked();
}

void HttpListener::stopLocked() {
  if (!m_server) return;
  m_server->stop();
  if (m_thread.joinable()) m_thread.join();
  // No admission after the listener's thread: wake every connection's wait and let its thread end.
  std::map<ConnectionTable::Id, Connection> connections;
  std::map<std::uint64_t, Connection> waiting;
  {
    std::lock_guard lock(m_connectionsMutex);
    m_stopping = true;
    for (auto& [id, connection] : m_connections)
      if (!connection.done) ::shutdown(connection.fd, SHUT_RDWR);
    connections.swap(m_connections);
    waiting.swap(m_waiting);
  }
  m_placeFreed.notify_all();
  for (auto& [id, connection] : connections) connection.thread.join();
  for (auto& [key, connection] : waiting) connection.thread.join();
  {
    std::lock_guard lock(m_connectionsMutex);
    m_stopping = false;
  }
  m_server.reset();
  m_port = 0;
}

void HttpListener::admit(int fd) {
  std::string address;
  int port = 0;
  if (!PeerOf(fd, address, port)) {
    ::close(fd);
    return;
  }
  if (h323::descriptorShortfall() > 0) {
    CTRACE(2, "HTTP: connection from {} closed: the descriptors left are kept for calls", address);
    ::close(fd);
    return;
  }
  // Joins and forgets the threads of connections that have ended.
  const auto reap = [](auto& connections) {
    for (auto it = connections.begin(); it != connections.end();) {
      if (!it->second.done) {
        ++it;
        continue;
      }
      it->second.thread.join();
      it = connections.erase(it);
    }
  };
  std::lock_guard lock(m_connectionsMutex);
  reap(m_connections);
  reap(m_waiting);
  auto admission = m_table.Admit(address, /*patient=*/true);
  if (admission.mayWait) {
    if (m_waiting.size() < m_limits.maxConnectionsPerSource) {
      const std::uint64_t key = m_nextWaiting++;
      m_waiting.emplace(key, Connection{fd, std::thread([this, server = m_server.get(), key, fd, address, port] {
                                          awaitPlace(*server, key, fd, address, port);
                                        })});
      return;
    }
    admission = m_table.Admit(address);
  }
  if (!take(admission, fd, address)) return;
  const ConnectionTable::Id id = *admission.admitted;
  m_connections.emplace(id, Connection{fd, std::thread([this, server = m_server.get(), id, fd, address, port] {
                                         serve(*server, id, fd, address, port);
                                       })});
}

void HttpListener::awaitPlace(BoundedServer& server, std::uint64_t key, int fd, const std::string& address,
                              int port) {
  platform::trace::setThreadName("HTTP connection");
  std::unique_lock lock(m_connectionsMutex);
  ConnectionTable::Admission admission;
  m_placeFreed.wait_for(lock, m_limits.placeWait, [&] {
    if (m_stopping) return true;
    admission = m_table.Admit(address, /*patient=*/true);
    return !admission.mayWait;
  });
  const auto self = m_waiting.find(key);
  if (m_stopping || self == m_waiting.end()) {
    ::close(fd);
    return;
  }
  if (admission.mayWait) admission = m_table.Admit(address);
  if (!take(admission, fd, address)) {
    self->second.done = true;
    return;
  }
  const ConnectionTable::Id id = *admission.admitted;
  m_connections.emplace(id, std::move(self->second));
  m_waiting.erase(self);
  lock.unlock();
  serve(server, id, fd, address, port);
}

bool HttpListener::take(const ConnectionTable::Admission& admission, int fd, const std::string& address) {
  if (admission.evicted) {
    CTRACE(4, "HTTP: a waiting connection closed for a new one from {}", address);
    ::shutdown(m_connections.at(*admission.evicted).fd, SHUT_RDWR);
  }
  if (admission.admitted) return true;
  CTRACE(4, "HTTP: connection from {} refused: {} connections are being answered", address, m_table.Size());
  ::close(fd);
  return false;
}

void HttpListener::setBusy(ConnectionTable::Id id, bool busy) {
  {
    std::lock_guard lock(m_connectionsMutex);
    m_table.SetBusy(id, busy);
  }
  if (!busy) m_placeFreed.notify_all();
}

void HttpListener::setReadingBody(ConnectionTable::Id id) {
  std::lock_guard lock(m_connectionsMutex);
  m_table.SetReadingBody(id);
}

void HttpListener::serve(BoundedServer& server, ConnectionTable::Id id, int fd, const std::string& address,
                         int port) {
  platform::trace::setThreadName("HTTP connection");
  using Clock = SocketStream::Clock;
  SocketStream stream(fd, address, port, m_limits.writeTimeout);
  Clock::time_point headerDeadline = Clock::now() + m_limits.headerTimeout;
  for (std::size_t served = 0; served < m_limits.maxRequestsPerConnection; ++served) {
    if (served > 0) {
      if (!stream.WaitReadable(Clock::now() + m_limits.keepAliveTimeout)) break;
      headerDeadline = Clock::now() + m_limits.headerTimeout;
    }
    const auto head = stream.ReadHead(headerDeadline, kMaxRequestLineBytes, kMaxHeadBytes);
    if (head == SocketStream::Head::LineTooLong || head == SocketStream::Head::TooLarge) {
      const bool line = head == SocketStream::Head::LineTooLong;
      CTRACE(3, "HTTP: request from {} refused: its {} is longer than {} bytes", address,
             line ? "request line" : "header", line ? kMaxRequestLineBytes : kMaxHeadBytes);
      writeFinalReply(stream, refusalPage(line ? 414 : 431),
                      line ? "URI Too Long" : "Request Header Fields Too Large");
      drainBriefly(stream);
      break;
    }
    if (head != SocketStream::Head::Complete) {
      if (head == SocketStream::Head::TimedOut)
        CTRACE(4, "HTTP: connection from {} closed: its request header came too slowly", address);
      break;
    }
    // The library reads the head from the buffer, and nothing further until it has seen it.
    stream.Limit(headerDeadline, stream.HeadSize());
    t_request = CurrentRequest{.connection = id};
    const bool last = served + 1 == m_limits.maxRequestsPerConnection;
    bool closedByClient = false;
    const bool answered = server.process_request(stream, last, closedByClient, [&](httplib::Request& req) {
      t_request.bodyDeclared = declaresBody(req);
      if (!t_request.bodyDeclared) return;
      setReadingBody(id);
      stream.LimitWithRate(Clock::now() + m_limits.bodyTimeout, kMaxBodyWireBytes, m_limits.minBodyBytesPerSecond,
                           m_limits.bodyRateGrace);
    });
    setBusy(id, false);
    if (stream.Overran())
      CTRACE(4, "HTTP: connection from {} closed: its request body came too slowly or too long", address);
    if (t_request.closeAfterReply || (t_request.bodyDeclared && !t_request.bodyTaken)) {
      drainBriefly(stream);
      break;
    }
    if (!answered || closedByClient || stream.Overran()) break;
  }
  {
    std::lock_guard lock(m_connectionsMutex);
    m_table.Remove(id);
    ::close(fd);
    if (const auto it = m_connections.find(id); it != m_connections.end()) it->second.done = true;
  }
  m_placeFreed.notify_all();
}

bool HttpListener::IsRunning() const {
  std::lock_guard lock(m_mutex);
  return m_server && m_server->is_running();
}

int HttpListener::Port() const {
  std::lock_guard lock(m_mutex);
  return m_port;
}

std::size_t HttpListener::OpenConnections() const {
  std::lock_guard lock(m_connectionsMutex);
  return m_table.Size();
}

std::size_t HttpListener::WaitingConnections() const {
  std::lock_guard lock(m_connectionsMutex);
  return static_cast<std::size_t>(std::count_if(m_waiting.begin(), m_waiting.end(),
                                                [](const auto& entry) { return !entry.second.done; }));
}

}  // namespace web
