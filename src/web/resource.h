// web/resource.h - Requests, replies, the resources that answer them and the URL space that holds them.
//
// A resource is built on one thread (pages get their fields and layout), then published into the
// ResourceSpace; from then on it is shared, read-only, by the HTTP threads. Replacing a resource at the
// same URL leaves requests that already hold the old one to finish with it.
//
// Pages other than configuration forms (status, statistics) derive from Resource and answer OnGET (and
// Post when they take one), building their HTML with HtmlWriter; the listener has already applied the
// resource's authority and, for a POST, the origin check.
#pragma once

#include "web/form_data.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace web {

class Authority;

struct HttpRequest {
  std::string method;         // "GET", "POST"
  std::string path;           // decoded, with the leading "/"
  std::string remoteAddress;  // dotted IPv4 or IPv6 text
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  /// The first header of that name (case-insensitive); empty when absent.
  std::string header(std::string_view name) const;
};

struct HttpReply {
  int status = 200;
  std::string contentType = "text/html; charset=utf-8";
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;

  static HttpReply Html(std::string body, int status = 200) {
    HttpReply reply;
    reply.status = status;
    reply.body = std::move(body);
    return reply;
  }
};

class Resource {
public:
  /// `url` is the path without its leading "/" ("Parameters"); `authority` guards GET and POST.
  Resource(std::string url, std::shared_ptr<const Authority> authority);
  virtual ~Resource() = default;
  Resource(const Resource&) = delete;
  Resource& operator=(const Resource&) = delete;

  const std::string& url() const { return m_url; }
  const Authority& authority() const { return *m_authority; }

  /// Called on an HTTP thread after the authority admitted the request.
  virtual HttpReply OnGET(const HttpRequest& request) const = 0;
  /// Called on an HTTP thread after the authority and the origin check admitted the request. The
  /// default answers 405.
  virtual HttpReply Post(const HttpRequest& request, const FormData& data) const;

private:
  std::string m_url;
  std::shared_ptr<const Authority> m_authority;
};

/// A fixed text served as it is (welcome and simple pages).
class StringResource final : public Resource {
public:
  StringResource(std::string url, std::shared_ptr<const Authority> authority, std::string html)
      : Resource(std::move(url), std::move(authority)), m_html(std::move(html)) {}
  HttpReply OnGET(const HttpRequest&) const override { return HttpReply::Html(m_html); }

private:
  std::string m_html;
};

/// The URL of the welcome page, which also answers "/".
inline constexpr std::string_view kWelcomeUrl = "welcome.html";

/// The URL space: url -> resource. Any thread.
class ResourceSpace {
public:
  /// Publishes `resource` at its URL. With `overwrite` false an existing resource there is kept and
  /// false is returned.
  bool AddResource(std::shared_ptr<const Resource> resource, bool overwrite = true);
  bool DelResource(std::string_view url);
  /// The resource for a request path ("/Parameters" or "Parameters"; "/" is the welcome page); null when none.
  std::shared_ptr<const Resource> Find(std::string_view path) const;

private:
  mutable std::mutex m_mutex;
  std::map<std::string, std::shared_ptr<const Resource>, std::less<>> m_resources;
};

}  // namespace web
