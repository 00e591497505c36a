// web/http_listener.cpp - The listener over the HTTP library, and request dispatch.
#include "web/http_listener.h"

#include "platform/trace.h"
#include "web/authority.h"
#include "web/html_writer.h"

#include <httplib.h>
#include <sys/socket.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <exception>

namespace web {

namespace {

constexpr std::size_t kMaxBodyBytes = 1 << 20;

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

}  // namespace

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
      case Authority::Verdict::LoopbackOnly:
        CTRACE(3, "HTTP: {} refused to {}: no administrator credentials are set", request.path,
               request.remoteAddress);
        return errorPage(403, "Доступ запрещён",
                         "Имя и пароль администратора не заданы: страницы настройки доступны только с этого "
                         "компьютера.");
    }
    if (request.method != "POST") return resource->OnGET(request);
    if (!IsSameOrigin(request)) {
      CTRACE(2, "HTTP: POST to {} from {} refused: it comes from a page of another host", request.path,
             request.remoteAddress);
      return errorPage(403, "Доступ запрещён", "Запрос отправлен со страницы другого узла и отклонён.");
    }
    return resource->Post(request, FormData::Parse(request.body));
  } catch (const std::exception& e) {
    CTRACE(1, "HTTP: {} {} failed: {}", request.method, request.path, e.what());
  } catch (...) {
    CTRACE(1, "HTTP: {} {} failed", request.method, request.path);
  }
  return errorPage(500, "Внутренняя ошибка", "Запрос не выполнен.");
}

HttpListener::HttpListener(const ResourceSpace& space) : m_space(space) {}

HttpListener::~HttpListener() { Stop(); }

bool HttpListener::Listen(const std::string& address, int port, std::string& error) {
  std::lock_guard lock(m_mutex);
  if (m_server && m_server->is_running() && port != 0 && port == m_port && address == m_address) return true;
  if (m_server) {
    m_server->stop();
    if (m_thread.joinable()) m_thread.join();
    m_server.reset();
    m_port = 0;
  }
  auto server = std::make_unique<httplib::Server>();
  server->set_payload_max_length(kMaxBodyBytes);
  // Address reuse for a quick restart, but no port sharing: a second listener on a port must fail.
  server->set_socket_options([](int sock) {
    const int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  const auto handler = [this](const httplib::Request& req, httplib::Response& res) {
    fromReply(DispatchRequest(m_space, toRequest(req)), res);
  };
  server->Get(".*", handler);
  server->Post(".*", handler);
  const int bound = port == 0 ? server->bind_to_any_port(address) : (server->bind_to_port(address, port) ? port : -1);
  if (bound <= 0) {
    error = "cannot open " + address + ":" + std::to_string(port) + ": " + std::strerror(errno);
    return false;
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
  if (!m_server) return;
  m_server->stop();
  if (m_thread.joinable()) m_thread.join();
  m_server.reset();
  m_port = 0;
}

bool HttpListener::IsRunning() const {
  std::lock_guard lock(m_mutex);
  return m_server && m_server->is_running();
}

int HttpListener::Port() const {
  std::lock_guard lock(m_mutex);
  return m_port;
}

}  // namespace web
