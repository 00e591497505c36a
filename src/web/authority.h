// web/authority.h - Who may use a resource: anybody, or the administrator by HTTP Basic authentication.
//
// The administrator's authority keeps the stored password text (a PBKDF2 verifier, or a clear text not yet
// replaced) and never the password itself. With no user name and no password configured it admits only
// clients on the loopback network that name this machine as Host, so that a terminal without credentials
// is not configurable from the network nor from a page of another site; with credentials too, a request
// that names another host than this machine is refused before its login is looked at. Wrong logins are
// traced with their source and slowed down per source address by one throttle that every page asking the
// administrator's login shares (see LoginThrottle).
#pragma once

#include "web/login_throttle.h"
#include "web/resource.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace web {

class Authority {
public:
  enum class Verdict { Allowed, Unauthorised, LoopbackOnly, Throttled, ForeignHost };

  /// Admits every request (the status pages).
  static std::shared_ptr<const Authority> Open();
  /// The administrator's user name and stored password text.
  struct Credentials {
    std::string user;
    std::string storedPassword;
  };
  /// Gives the credentials in force; asked at every request, from any HTTP thread.
  using CredentialSource = std::function<Credentials()>;

  /// The administrator's authority; `realm` is sent in the challenge.
  static std::shared_ptr<const Authority> Administrator(std::string realm, std::string user,
                                                        std::string storedPassword);
  /// The same with credentials read at every request, so that a changed login is in force at once, and
  /// wrong logins counted in `throttle`, which the authorities of all pages asking this login share.
  static std::shared_ptr<const Authority> Administrator(std::string realm, CredentialSource credentials,
                                                        std::shared_ptr<LoginThrottle> throttle);

  Verdict Check(const HttpRequest& request) const;
  const std::string& realm() const { return m_realm; }
  /// True when credentials are asked for (the administrator's authority with a user or a password).
  bool IsActive() const { return !m_open && isActive(m_credentials()); }

  Authority(bool open, std::string realm, CredentialSource credentials,
            std::shared_ptr<LoginThrottle> throttle = std::make_shared<LoginThrottle>());

private:
  static bool isActive(const Credentials& credentials) {
    return !(credentials.user.empty() && credentials.storedPassword.empty());
  }
  bool credentialsMatch(const std::string& authorization, const Credentials& credentials) const;

  bool m_open;
  std::string m_realm;
  CredentialSource m_credentials;
  // A digest of the last Authorization header that verified, with the credentials it verified against,
  // so that a browser's repeated header does not cost a key derivation per request.
  mutable std::mutex m_cacheMutex;
  mutable std::string m_acceptedDigest;
  std::shared_ptr<LoginThrottle> m_throttle;
};

/// The user name and password of a "Basic" Authorization header; false when it is not one.
bool DecodeBasicAuthorization(std::string_view header, std::string& user, std::string& password);
/// True for 127.0.0.0/8, ::1 and IPv4-mapped loopback addresses.
bool IsLoopbackAddress(std::string_view address);

}  // namespace web
