// tests/web/web_fixture.h - A web service process on 127.0.0.1 with an ephemeral port, an in-memory
// settings store installed as the process's store, and an HTTP client for it.
#pragma once

#include "platform/config_store.h"
#include "support/wait_until.h"
#include "web/authority.h"
#include "web/config_page.h"
#include "web/service_process.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <cctype>
#include <memory>
#include <optional>
#include <string>

namespace webtest {

/// `text` with every byte but letters and digits written as %XX, as a browser's form encoding does.
inline std::string urlEncode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (std::isalnum(byte)) {
      out += c;
    } else {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0x0f];
    }
  }
  return out;
}

/// Form body from name/value pairs, url-encoded.
inline std::string formBody(std::initializer_list<std::pair<std::string, std::string>> entries) {
  std::string body;
  for (const auto& [name, value] : entries) {
    if (!body.empty()) body += '&';
    body += urlEncode(name) + "=" + urlEncode(value);
  }
  return body;
}

class WebServerTest : public ::testing::Test {
protected:
  void SetUp() override {
    platform::setSettingsStore(&store);
    process.SetConfigChangedListener([this] { ++configChanges; });
  }
  void TearDown() override {
    process.listener().Stop();
    platform::setSettingsStore(nullptr);
  }

  void listen() {
    std::string error;
    ASSERT_TRUE(process.ListenForHTTP("127.0.0.1", 0, error)) << error;
    ASSERT_TRUE(testsupport::waitUntil([this] { return process.listener().IsRunning(); }));
  }

  httplib::Client client() const {
    httplib::Client c("127.0.0.1", process.listener().Port());
    c.set_connection_timeout(10);
    c.set_read_timeout(30);
    return c;
  }

  httplib::Result post(const std::string& path, const std::string& body, const httplib::Headers& headers = {},
                       const char* user = "admin", const char* password = "secret") const {
    auto c = client();
    if (user) c.set_basic_auth(user, password);
    return c.Post(path, headers, body, "application/x-www-form-urlencoded");
  }

  httplib::Result get(const std::string& path, const char* user = "admin", const char* password = "secret") const {
    auto c = client();
    if (user) c.set_basic_auth(user, password);
    return c.Get(path);
  }

  std::shared_ptr<const web::Authority> administrator(const std::string& storedPassword,
                                                      const std::string& user = "admin") const {
    return web::Authority::Administrator(process.GetName(), user, storedPassword);
  }
  /// The administrator's authority of a terminal without credentials.
  std::shared_ptr<const web::Authority> noCredentials() const { return administrator("", ""); }

  platform::ConfigStore store;
  /// The login throttle's time: the steady clock's unless a test pins it before it listens.
  std::optional<web::LoginThrottle::Clock::time_point> throttleTime;
  web::PWLibHttpServiceProcess process{store, web::PWLibHttpServiceProcess::DefaultInfo(), [this] {
                                         return throttleTime ? *throttleTime : web::LoginThrottle::Clock::now();
                                       }};
  std::atomic<int> configChanges{0};
};

}  // namespace webtest
