// web/resource.cpp - Resource base and the URL space.
#include "web/resource.h"

#include "web/authority.h"

#include <algorithm>
#include <cctype>

namespace web {

namespace {

// The four-iterator std::equal also compares lengths, so "Host" does not match "Hostname".
bool equalsNoCase(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    // tolower is undefined for a negative char, hence the casts for bytes above 127.
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

// Drops every leading slash, so "//Parameters" becomes "Parameters". The result is a view into the
// caller's text and must not outlive it.
std::string_view withoutSlash(std::string_view path) {
  while (path.starts_with('/')) path.remove_prefix(1);
  return path;
}

}  // namespace

std::string HttpRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers)
    if (equalsNoCase(key, name)) return value;
  return {};
}

// A null authority becomes Authority::Open(), so authority() can dereference the pointer without a
// check.
Resource::Resource(std::string url, std::shared_ptr<const Authority> authority)
    : m_url(withoutSlash(url)), m_authority(authority ? std::move(authority) : Authority::Open()) {}

HttpReply Resource::Post(const HttpRequest&, const FormData&) const {
  HttpReply reply = HttpReply::Html("Method not allowed", 405);
  reply.contentType = "text/plain; charset=utf-8";
  return reply;
}

bool ResourceSpace::AddResource(std::shared_ptr<const Resource> resource, bool overwrite) {
  if (!resource) return false;
  std::lock_guard lock(m_mutex);
  // Passes a copy, because `resource` must still be there for the move below when the URL is
  // taken.
  auto [it, inserted] = m_resources.try_emplace(resource->url(), resource);
  if (inserted) return true;
  if (!overwrite) return false;
  it->second = std::move(resource);
  return true;
}

bool ResourceSpace::DelResource(std::string_view url) {
  std::lock_guard lock(m_mutex);
  const auto it = m_resources.find(withoutSlash(url));
  if (it == m_resources.end()) return false;
  m_resources.erase(it);
  return true;
}

// The shared_ptr is copied out under the lock, so a later replacement or DelResource cannot
// destroy a resource a request still holds.
std::shared_ptr<const Resource> ResourceSpace::Find(std::string_view path) const {
  std::lock_guard lock(m_mutex);
  const std::string_view url = withoutSlash(path);
  const auto it = m_resources.find(url.empty() ? kWelcomeUrl : url);
  return it == m_resources.end() ? nullptr : it->second;
}

}  // namespace web
